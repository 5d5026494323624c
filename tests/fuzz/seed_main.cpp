// The seed program of a fuzz target: writes the target's seed inputs into the folder it is given.
#include <cstdio>

int fuzz_write_seeds(const char *dir);

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    if (fuzz_write_seeds(argv[1]) < 0) {
        std::fprintf(stderr, "%s: a seed input could not be made.\n", argv[0]);
        return 1;
    }
    return 0;
}
