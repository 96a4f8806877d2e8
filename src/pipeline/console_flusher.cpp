#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "pipeline/console_flusher.h"

namespace quorvander {

struct ConsoleFlusher::Shared {
    FILE* console;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};

// A flusher whose thread does not start shows the console when the run
// ends, or when its buffer fills, as a stream does by itself.
ConsoleFlusher::ConsoleFlusher(FILE* console) : shared_(new Shared{console, {}, {}, false, {}}) {
    Shared* sh = shared_;
    try {
        sh->thread = std::thread([sh] {
            std::unique_lock<std::mutex> lock(sh->mutex);
            while (!sh->wake.wait_for(lock, std::chrono::milliseconds(100), [sh] { return sh->stopping; }))
                std::fflush(sh->console);
        });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
}

ConsoleFlusher::~ConsoleFlusher() {
    if (shared_->thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->stopping = true;
        }
        shared_->wake.notify_one();
        shared_->thread.join();
    }
    std::fflush(shared_->console);
    delete shared_;
}

}  // namespace quorvander
