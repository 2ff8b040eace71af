// Calls that would wait for ever on a named pipe, run with a guard: a call still running after a
// generous limit fails the test, and the pipes are then opened for writing and closed again, so
// a reader blocked on one sees its end and the test goes on.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include <chrono>
#include <future>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace testutil {

inline constexpr std::chrono::seconds kHangLimit{20};

// Opens each pipe for writing without blocking and closes it again: a reader waiting in open()
// or read() on it returns.
inline void ReleasePipes(const QList<QByteArray>& pipes)
{
    for (const QByteArray& pipe : pipes) {
        const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
}

// Runs `call` on a thread of its own and returns its result. `pipes` are the byte paths of the
// named pipes the call may block on.
template <class Call>
auto CallWithHangGuard(Call&& call, const QList<QByteArray>& pipes) -> decltype(call())
{
    auto future = std::async(std::launch::async, std::forward<Call>(call));
    if (future.wait_for(kHangLimit) != std::future_status::ready) {
        ADD_FAILURE() << "the call was still waiting after " << kHangLimit.count() << " s";
        while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) ReleasePipes(pipes);
    }
    return future.get();
}

}  // namespace testutil
