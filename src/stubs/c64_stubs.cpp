// Stand-ins for the C64 machine until it exists.

const char *machine_get_name(void)
{
    return "C64";
}

void machine_romset_init(void)
{
}
