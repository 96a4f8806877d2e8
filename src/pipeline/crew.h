// The threads of one stage of a run: started as far as the system lets
// them start, and always joined.
#pragma once
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quorvander {

// A thread that the system will not start (no memory for its stack, no
// thread left) is simply not there: start() says so, and the stage makes do
// with those it has. No exception leaves a thread of the crew. When the
// crew goes, also when the calling thread leaves by an exception, it calls
// `stop`, which tells every thread to end, and joins them.
class Crew {
public:
    explicit Crew(std::function<void()> stop) : stop_(std::move(stop)) {}
    ~Crew() {
        if (!threads_.empty()) stop_();
        for (std::thread& t : threads_) t.join();
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // Runs body() on a thread of its own; if it throws (memory refused),
    // failed() is called on that thread instead, and must not throw. False
    // when no thread could be started: body will not run.
    template <class Body, class Failed>
    bool start(Body body, Failed failed) {
        try {
            threads_.emplace_back([body, failed]() mutable {
                try {
                    body();
                } catch (...) {
                    failed();
                }
            });
            return true;
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
        return false;
    }

    size_t size() const { return threads_.size(); }

private:
    std::function<void()> stop_;
    std::vector<std::thread> threads_;
};

}  // namespace quorvander
