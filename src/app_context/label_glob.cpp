// Glob patterns of the permission table: window and web-view label patterns and the opener's URL
// patterns. Matching works on Unicode code points (UTF-8 decoded; a byte that does not decode
// counts as one character), is case-sensitive and must cover the whole text.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app_context/permissions.h"

namespace corvane {

namespace {

// Decodes UTF-8 into code points; a byte that starts no valid sequence stands for itself.
std::u32string decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto lead = static_cast<unsigned char>(s[i]);
        size_t extra = lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 && lead < 0xF0 ? 2
                     : lead >= 0xC0 && lead < 0xE0 ? 1 : 0;
        char32_t cp = lead;
        bool ok = extra > 0 && i + extra < s.size();
        if (ok) {
            cp = lead & (0x3Fu >> extra);
            for (size_t k = 1; k <= extra; ++k) {
                auto cont = static_cast<unsigned char>(s[i + k]);
                if ((cont & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (cont & 0x3Fu);
            }
        }
        out.push_back(ok ? cp : char32_t{lead});
        i += ok ? extra + 1 : 1;
    }
    return out;
}

struct Token {
    enum Kind { Literal, AnyOne, AnyRun, Class } kind = Literal;
    char32_t ch = 0;                                   // Literal
    bool negated = false;                              // Class
    std::vector<std::pair<char32_t, char32_t>> ranges;  // Class: inclusive ranges
};

Token make_token(Token::Kind kind, char32_t ch = 0) {
    Token t;
    t.kind = kind;
    t.ch = ch;
    return t;
}

// Compiles a pattern into tokens; an error names why it does not compile.
Result<std::vector<Token>> compile(std::string_view pattern) {
    std::u32string p = decode(pattern);
    std::vector<Token> tokens;
    for (size_t i = 0; i < p.size(); ++i) {
        char32_t c = p[i];
        if (c == U'*') {
            // "*" and "**" are the same here: labels and URLs are matched as one text.
            if (tokens.empty() || tokens.back().kind != Token::AnyRun) tokens.push_back(make_token(Token::AnyRun));
        } else if (c == U'?') {
            tokens.push_back(make_token(Token::AnyOne));
        } else if (c == U'[') {
            Token t = make_token(Token::Class);
            size_t j = i + 1;
            if (j < p.size() && p[j] == U'!') {
                t.negated = true;
                ++j;
            }
            size_t first = j;
            while (j < p.size() && (p[j] != U']' || j == first)) {
                char32_t lo = p[j];
                if (j + 2 < p.size() && p[j + 1] == U'-' && p[j + 2] != U']') {
                    char32_t hi = p[j + 2];
                    if (hi < lo) return make_error("invalid pattern '" + std::string(pattern) + "': reversed range in a class");
                    t.ranges.emplace_back(lo, hi);
                    j += 3;
                } else {
                    t.ranges.emplace_back(lo, lo);
                    ++j;
                }
            }
            if (j >= p.size()) return make_error("invalid pattern '" + std::string(pattern) + "': unclosed '['");
            tokens.push_back(std::move(t));
            i = j;
        } else {
            tokens.push_back(make_token(Token::Literal, c));
        }
    }
    return tokens;
}

bool matches_one(const Token& t, char32_t c) {
    switch (t.kind) {
        case Token::Literal: return t.ch == c;
        case Token::AnyOne: return true;
        case Token::Class: {
            bool in = false;
            for (auto [lo, hi] : t.ranges) in = in || (c >= lo && c <= hi);
            return in != t.negated;
        }
        case Token::AnyRun: break;
    }
    return false;
}

// Whole-text match with backtracking to the last "*" (enough for a single kind of run wildcard).
bool match_tokens(const std::vector<Token>& tokens, const std::u32string& text) {
    size_t p = 0, t = 0;
    size_t star = SIZE_MAX, mark = 0;
    while (t < text.size()) {
        if (p < tokens.size() && tokens[p].kind == Token::AnyRun) {
            star = p++;
            mark = t;
        } else if (p < tokens.size() && matches_one(tokens[p], text[t])) {
            ++p;
            ++t;
        } else if (star != SIZE_MAX) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < tokens.size() && tokens[p].kind == Token::AnyRun) ++p;
    return p == tokens.size();
}

}  // namespace

bool label_glob_match(std::string_view pattern, std::string_view label) {
    auto tokens = compile(pattern);
    return tokens.ok() && match_tokens(*tokens, decode(label));
}

Status validate_glob_pattern(std::string_view pattern) {
    auto tokens = compile(pattern);
    if (!tokens.ok()) return tokens.error();
    return Ok{};
}

}  // namespace corvane
