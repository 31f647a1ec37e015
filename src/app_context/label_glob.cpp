// Glob patterns of the permission table: window and web-view label patterns and the opener's URL
// patterns. Matching works on Unicode code points, is case-sensitive and must cover the whole text.
// A pattern or a text that is not well-formed UTF-8 (the project's one check, util/utf8.h) matches
// nothing: a pattern fails to compile, and a text is refused before it is compared.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_context/permissions.h"
#include "util/utf8.h"

namespace corvane {

namespace {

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
    std::optional<std::u32string> decoded = decode_utf8(pattern);
    if (!decoded) return make_error("invalid pattern: not well-formed UTF-8");
    const std::u32string& p = *decoded;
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
    if (!tokens.ok()) return false;
    std::optional<std::u32string> text = decode_utf8(label);
    return text.has_value() && match_tokens(*tokens, *text);
}

Status validate_glob_pattern(std::string_view pattern) {
    auto tokens = compile(pattern);
    if (!tokens.ok()) return tokens.error();
    return Ok{};
}

}  // namespace corvane
