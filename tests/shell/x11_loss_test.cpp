// The X server going away: once the watched connection has broken, the next
// Qt message on the main thread (Qt's own "connection broke" warning comes
// first) ends the process with status 1 and one line of the program's own;
// other threads' messages are dropped meanwhile; and the report, once gone,
// leaves messages to the handler before it. The death tests run in a fresh
// process of their own (Qt has threads, which a plain fork would not carry). A connection made on
// no socket stands for one that broke: xcb marks it with XCB_CONN_ERROR as it does a connection
// whose server went away.
#include "x11_loss.h"

#include <QString>
#include <QtGlobal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

xcb_connection_t* brokenConnection() {
    // xcb keeps connections that failed as shared objects of its own; there
    // is nothing to free.
    return xcb_connect_to_fd(-1, nullptr);
}

const std::string line = "pelmar: lost the connection to the X server of display :7\n";

TEST(X11LossDeathTest, QtsWarningBecomesTheOneLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(xcb_connection_has_error(brokenConnection()), XCB_CONN_ERROR);
    EXPECT_EXIT(
        {
            const pelmar::X11LossReport report(brokenConnection(), ":7");
            qWarning("The X11 connection broke (error 1). Did the X11 server die?");
            qWarning("and a second message");
            std::abort();
        },
        ::testing::ExitedWithCode(1),
        AllOf(HasSubstr(line), Not(HasSubstr("X11 connection broke")), Not(HasSubstr("second"))));
}

// A worker's message after the loss is not said and does not end the process
// in the middle of whatever the main thread does; the main thread's next one
// does.
TEST(X11LossDeathTest, OnlyTheMainThreadEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const pelmar::X11LossReport report(brokenConnection(), ":7");
            std::thread worker([] { qWarning("from a worker"); });
            worker.join();
            std::fputs("the main thread went on\n", stderr);
            qWarning("from the main thread");
            std::abort();
        },
        ::testing::ExitedWithCode(1),
        AllOf(HasSubstr("the main thread went on\n" + line), Not(HasSubstr("from a worker")),
              Not(HasSubstr("from the main"))));
}

// A server that goes away while the program writes to it: xcb polls the
// socket, finds it writable, and writes just after the server closed it. The
// write must fail with EPIPE, so that xcb marks the connection broken and the
// line is said, rather than raise a SIGPIPE that ends the process unheard.
// Here the write is made directly, the moment xcb cannot be made to hit.
TEST(X11LossDeathTest, AWriteToAServerThatWentAwayDoesNotEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const pelmar::X11LossReport report(brokenConnection(), ":7");
            int ends[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
                std::_Exit(4);
            }
            ::close(ends[1]);
            const char request[4] = {};
            const ssize_t written = ::write(ends[0], request, sizeof request);
            std::fprintf(stderr, "written %zd, %s\n", written, errno == EPIPE ? "EPIPE" : "?");
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(3), HasSubstr("written -1, EPIPE\n"));
}

// What the program starts gets SIGPIPE's default action back, as a pipeline
// expects of its commands.
TEST(X11LossDeathTest, AProgramStartedMeanwhileEndsOnSigpipeAsUsual) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const pelmar::X11LossReport report(brokenConnection(), ":7");
            const pid_t child = ::fork();
            if (child == 0) {
                ::execl("/bin/sh", "sh", "-c", "kill -PIPE $$; exit 5",
                        static_cast<char*>(nullptr));
                std::_Exit(6);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            const bool ended = WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE;
            std::fprintf(stderr, "ended by SIGPIPE: %s\n", ended ? "yes" : "no");
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(3), HasSubstr("ended by SIGPIPE: yes\n"));
}

std::string* captured = nullptr;
void capture(QtMsgType /*type*/, const QMessageLogContext& /*context*/, const QString& message) {
    *captured += message.toStdString() + '\n';
}

TEST(X11LossTest, OnceGoneItLeavesMessagesToTheHandlerBefore) {
    std::string messages;
    captured = &messages;
    const QtMessageHandler before = qInstallMessageHandler(capture);
    { const pelmar::X11LossReport report(brokenConnection(), ":7"); }
    qWarning("after the report");
    qInstallMessageHandler(before);
    captured = nullptr;
    EXPECT_EQ(messages, "after the report\n");
}

// SIGPIPE's action, which the report takes while it exists.
void (*sigpipeHandler())(int) {
    struct sigaction action {};
    ::sigaction(SIGPIPE, nullptr, &action);
    return action.sa_handler;
}

TEST(X11LossTest, OnceGoneSigpipeHasItsActionBefore) {
    const auto before = sigpipeHandler();
    ASSERT_EQ(before, SIG_DFL);
    {
        const pelmar::X11LossReport report(brokenConnection(), ":7");
        EXPECT_NE(sigpipeHandler(), SIG_DFL);
        EXPECT_NE(sigpipeHandler(), SIG_IGN);
    }
    EXPECT_EQ(sigpipeHandler(), before);
}

// A process that was started with SIGPIPE ignored keeps it ignored.
TEST(X11LossTest, SigpipeIgnoredBeforeStaysIgnored) {
    ::signal(SIGPIPE, SIG_IGN);
    {
        const pelmar::X11LossReport report(brokenConnection(), ":7");
        EXPECT_EQ(sigpipeHandler(), SIG_IGN);
    }
    EXPECT_EQ(sigpipeHandler(), SIG_IGN);
    ::signal(SIGPIPE, SIG_DFL);
}

} // namespace
