// The main function of the real-window test programs. They always draw on an
// X server through the xcb platform: the one named by DISPLAY, or, when
// started by hand without one, a private Xvfb that ends with the program.
// They never fall back to an off-screen platform.
#include "tests/OrvelVideo/shell/TestApplication.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t privateServer = -1;

void stopPrivateServer()
{
    if (privateServer > 0) {
        ::kill(privateServer, SIGTERM);
        ::waitpid(privateServer, nullptr, 0);
        privateServer = -1;
    }
}

// Starts Xvfb on a free display and returns its name, or "" on failure.
std::string startPrivateServer()
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return {};
    const pid_t child = ::fork();
    if (child < 0)
        return {};
    if (child == 0) {
        ::close(pipe[0]);
        const std::string fd = std::to_string(pipe[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(pipe[1]);
    privateServer = child;
    std::string number;
    char c = 0;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(pipe[0]);
    if (number.empty()) {
        stopPrivateServer();
        return {};
    }
    std::atexit(stopPrivateServer);
    return ":" + number;
}

} // namespace

int main(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        const std::string started = startPrivateServer();
        if (started.empty()) {
            std::fprintf(stderr, "No X display and no Xvfb to start: the window tests cannot run.\n");
            return 1;
        }
        ::setenv("DISPLAY", started.c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::testing::InitGoogleTest(&argc, argv);
    orvel::test::application();
    const int result = RUN_ALL_TESTS();
    stopPrivateServer();
    return result;
}
