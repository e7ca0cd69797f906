// The end of the session: what the main windows are asked and told, and a
// signal that starts it.
#include "user_fixture.h"

#include "session_end.h"
#include "test_rows.h"

#include <csignal>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// The procedure's answer to WM_QUERYENDSESSION.
BOOL queryAnswer = TRUE;

struct SessionCase {
    const char* name;
    BOOL answer;    // what the window answers when asked
    bool destroyed; // whether the window is gone afterwards
};

const SessionCase kSessionCases[] = {
    {"window_agrees_by_default", TRUE, true},
    {"window_refuses", FALSE, false},
};

class SessionEnd : public UserTest, public ::testing::WithParamInterface<SessionCase> {
protected:
    void TearDown() override {
        queryAnswer = TRUE;
        UserTest::TearDown();
    }

    // A main window whose procedure answers WM_QUERYENDSESSION with
    // queryAnswer and records everything.
    HWND makeAnsweringWindow() {
        WNDCLASS wc{};
        wc.lpfnWndProc = answeringProc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "answerWClass";
        EXPECT_NE(RegisterClass(&wc), 0);
        return CreateWindow("answerWClass", "Test", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr,
                            nullptr);
    }

    static LRESULT FAR PASCAL answeringProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
        const LRESULT result = recordingProc(hWnd, message, wParam, lParam);
        return message == WM_QUERYENDSESSION ? queryAnswer : result;
    }
};

TEST_P(SessionEnd, MainWindowIsAskedToldAndDestroyedWhenItAgrees) {
    const auto& row = GetParam();
    queryAnswer = row.answer;
    HWND hWnd = makeAnsweringWindow();
    ASSERT_NE(hWnd, nullptr);
    received.clear();

    pelmar::requestSessionEnd();
    PostMessage(nullptr, WM_USER, 0, 0);
    EXPECT_EQ(next().message, WM_USER);

    std::vector<UINT> seen;
    for (const Received& r : received) {
        if (r.message == WM_QUERYENDSESSION || r.message == WM_ENDSESSION ||
            r.message == WM_DESTROY) {
            seen.push_back(r.message);
        }
    }
    const std::vector<UINT> expected =
        row.destroyed ? std::vector<UINT>{WM_QUERYENDSESSION, WM_ENDSESSION, WM_DESTROY}
                      : std::vector<UINT>{WM_QUERYENDSESSION, WM_ENDSESSION};
    EXPECT_EQ(seen, expected);
    ASSERT_FALSE(receivedOf(WM_ENDSESSION).empty());
    EXPECT_EQ(receivedOf(WM_ENDSESSION).front().wParam, row.answer);
    EXPECT_EQ(IsWindow(hWnd) != FALSE, !row.destroyed);
}

INSTANTIATE_TEST_SUITE_P(Answers, SessionEnd, ::testing::ValuesIn(kSessionCases), RowName());

TEST_F(UserTest, SessionEndWithoutAWindowQuits) {
    pelmar::requestSessionEnd();
    MSG msg{};
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 0);
}

TEST_F(UserTest, TerminationSignalEndsTheSession) {
    HWND hWnd = makeWindow();
    received.clear();
    pelmar::watchEndSignals();
    // The one signal this process may take: a second would end it.
    ASSERT_EQ(std::raise(SIGTERM), 0);
    PostMessage(nullptr, WM_USER, 0, 0);
    EXPECT_EQ(next().message, WM_USER);
    EXPECT_EQ(receivedOf(WM_QUERYENDSESSION).size(), 1u);
    EXPECT_FALSE(IsWindow(hWnd));
}

} // namespace
