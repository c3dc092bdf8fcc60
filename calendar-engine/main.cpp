#include <csignal>
#include <cstdio>

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    std::fputs("{\"Error\":\"Unknown command\"}\n", stdout);
    return 2;
}
