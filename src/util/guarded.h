// Guarded<T>: a value behind a mutex that marks itself broken when a thread fails while holding it.
// C++ mutexes know nothing of failures; the program's shared records (the timer, the phase cursor,
// the statistics connection, the debug-file slot) must instead refuse further use once a thread died
// with an unwinding exception in the middle of changing them, because the record may then be half
// written. Every such record is a Guarded<T>; each caller decides what a broken lock means for it.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace corvane {

template <class T>
class Guarded {
public:
    // Holds the lock for as long as it lives; access the value through * and ->.
    // If the holder is destroyed during stack unwinding (an exception left the scope that held
    // it), the Guarded is marked broken for good.
    class Lock {
    public:
        Lock(Lock&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)),
              lock_(std::move(other.lock_)),
              exceptions_at_entry_(other.exceptions_at_entry_) {}
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        Lock& operator=(Lock&&) = delete;
        ~Lock() {
            if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_at_entry_) {
                owner_->broken_.store(true, std::memory_order_release);
            }
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class Guarded;
        explicit Lock(Guarded& owner)
            : owner_(&owner), lock_(owner.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}
        Guarded* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_entry_;
    };

    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Takes the lock. Returns nothing when the lock is broken (the mutex is released again at once).
    std::optional<Lock> lock() {
        Lock held(*this);
        if (broken_.load(std::memory_order_acquire)) return std::nullopt;
        return std::optional<Lock>(std::move(held));
    }

    bool broken() const { return broken_.load(std::memory_order_acquire); }

    // Marks the lock broken by hand; used by tests and by code that detects a torn record itself.
    void mark_broken() { broken_.store(true, std::memory_order_release); }

private:
    std::mutex mutex_;
    std::atomic<bool> broken_{false};
    T value_{};
};

// Takes a lock that must not be broken. A broken lock here is a fatal stop of the calling thread:
// the failure propagates as an exception that the thread's top level turns into its end (the ticker)
// or into the process's end with exit code 101 (the main thread).
struct BrokenLock : std::exception {
    const char* what() const noexcept override { return "lock poisoned by a failed thread"; }
};

template <class T>
typename Guarded<T>::Lock lock_or_throw(Guarded<T>& guarded) {
    auto held = guarded.lock();
    if (!held) throw BrokenLock{};
    return std::move(*held);
}

}  // namespace corvane
