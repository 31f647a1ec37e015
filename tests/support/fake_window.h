// A fake shell window for the tests: every request made on it is recorded as text, in order, and
// its answers (size, visibility, title) are fixed fields the test may change. Built by the fake
// shell backend (support/fake_shell.h) or made directly by a test.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "shell/window.h"

namespace corvane::test {

// Requests that change the window append a line to calls and report success; queries answer from
// the public fields or from fixed constants (alive, visible, focused, scale 1.0).
class FakeWindow : public shell::Window {
public:
    explicit FakeWindow(std::string label) : label_(std::move(label)) {}

    std::vector<std::string> calls;  // every request, in order, e.g. "show", "set_size L300x384"
    shell::WindowSpec window_spec;          // how the window was built (built windows only)
    // When true, both inner_size and normal_size fail with "no size".
    bool size_query_fails = false;
    shell::PhysicalSize size{920, 1200};
    bool maximized = false;
    shell::PhysicalSize normal{920, 1200};  // the size outside the maximised state, while maximised
    // Filled by on_event and never called here; a test delivers an event by calling each handler
    // itself.
    std::vector<std::function<void(shell::WindowEvent&)>> handlers;

    const std::string& label() const override { return label_; }
    bool alive() const override { return true; }
    bool show() override { return record("show"); }
    bool hide() override { return record("hide"); }
    bool set_focus() override { return record("set_focus"); }
    bool unminimize() override { return record("unminimize"); }
    bool minimize() override { return record("minimize"); }
    bool close() override { return record("close"); }
    bool set_resizable(bool r) override { return record(std::string("set_resizable ") + (r ? "true" : "false")); }
    bool set_size(const shell::WindowSize& s) override { return record("set_size " + size_text(s)); }
    bool set_min_size(const shell::LogicalSize& s) override { return record("set_min_size " + size_text(s)); }
    bool set_always_on_top(bool on) override { return record(std::string("set_always_on_top ") + (on ? "true" : "false")); }
    bool start_move_drag() override { return record("start_move_drag"); }
    bool start_resize_drag(shell::ResizeDirection) override { return record("start_resize_drag"); }
    bool toggle_maximize() override { return record("toggle_maximize"); }
    // Changes maximized before recording, so is_maximized and normal_size follow it;
    // toggle_maximize only records and leaves the flag as it was.
    bool set_maximized(bool m) override {
        maximized = m;
        return record(std::string("set_maximized ") + (m ? "true" : "false"));
    }
    bool mark_page_started() override { return record("mark_page_started"); }
    Result<shell::PhysicalSize> inner_size() const override {
        if (size_query_fails) return make_error("no size");
        return size;
    }
    // While maximized this answers normal, otherwise size: with size changed to 1600x900 after
    // set_maximized(true), normal_size still gives 920x1200.
    Result<shell::PhysicalSize> normal_size() const override {
        if (size_query_fails) return make_error("no size");
        return maximized ? normal : size;
    }
    double scale_factor() const override { return 1.0; }
    bool is_visible() const override { return true; }
    bool is_always_on_top() const override { return false; }
    bool is_maximized() const override { return maximized; }
    bool is_minimized() const override { return false; }
    bool is_focused() const override { return true; }
    bool is_resizable() const override { return true; }
    bool is_decorated() const override { return false; }
    // Read from window_spec, so a window made directly rather than built has whatever title a
    // default WindowSpec holds.
    std::string title() const override { return window_spec.title; }
    void on_event(std::function<void(shell::WindowEvent&)> handler) override { handlers.push_back(std::move(handler)); }

    // Physical sizes are written with a P prefix, e.g. PhysicalSize{640, 480} gives "P640x480";
    // logical ones go to the overload below.
    static std::string size_text(const shell::WindowSize& s) {
        if (const auto* l = std::get_if<shell::LogicalSize>(&s)) return size_text(*l);
        const auto& p = std::get<shell::PhysicalSize>(s);
        return "P" + std::to_string(p.width) + "x" + std::to_string(p.height);
    }
    static std::string size_text(const shell::LogicalSize& l) {
        // The cast to int cuts any fraction, so a width of 300.9 is written as 300, as in
        // "L300x384".
        return "L" + std::to_string(static_cast<int>(l.width)) + "x" + std::to_string(static_cast<int>(l.height));
    }

private:
    // Always returns true, so every recorded request reports success to the code under test.
    bool record(std::string call) {
        calls.push_back(std::move(call));
        return true;
    }
    // Fixed at construction; label() returns a reference to it.
    std::string label_;
};

}  // namespace corvane::test
