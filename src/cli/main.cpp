#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("sondavo-cli 2.0");
        return 0;
    }
    std::fputs("usage: sondavo-cli info [--json] FILE\n", stderr);
    return 2;
}
