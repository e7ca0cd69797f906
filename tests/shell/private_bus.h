// A session bus of the test program's own: a dbus-daemon started before the
// first test, with nothing it could activate, named in
// DBUS_SESSION_BUS_ADDRESS so that everything in the program connects to it,
// and ended after the last test. Its socket is an abstract one and its
// configuration is removed once it runs, so a test program that crashes,
// which takes the daemon with it, leaves nothing behind.
#pragma once

#include "temp_folder.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <csignal>
#include <fstream>

namespace pelmar::testing {

class PrivateSessionBus : public ::testing::Environment {
public:
    void SetUp() override {
        const TempFolder folder("pelmar-bus");
        const std::string config = (folder.path() / "bus.conf").string();
        std::ofstream(config) << "<busconfig>\n"
                                 "  <type>session</type>\n"
                                 "  <listen>unix:abstract="
                              << folder.path().string()
                              << "</listen>\n"
                                 "  <auth>EXTERNAL</auth>\n"
                                 "  <policy context=\"default\">\n"
                                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                 "    <allow eavesdrop=\"true\"/>\n"
                                 "    <allow own=\"*\"/>\n"
                                 "  </policy>\n"
                                 "</busconfig>\n";
        daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + QString::fromStdString(config),
                       QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon_.waitForStarted(10000))
            << "dbus-daemon does not start (scripts/setup-debian.sh installs it)";
        while (!daemon_.canReadLine()) {
            ASSERT_TRUE(daemon_.waitForReadyRead(10000)) << "dbus-daemon names no address";
        }
        address_ = daemon_.readLine().trimmed();
        ASSERT_FALSE(address_.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_);
    }

    void TearDown() override {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }

    static QString address() { return QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")); }

private:
    QProcess daemon_;
    QByteArray address_;
};

} // namespace pelmar::testing
