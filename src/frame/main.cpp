// Program entry; the start-up sequence is built out in its own module.
int main(int, char **)
{
    return 1;
}
