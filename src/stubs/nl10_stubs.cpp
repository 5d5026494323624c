// Stand-in for the NL-10 printer driver until it exists: no "nl10" driver to select.

int drv_nl10_init_resources(void)
{
    return 0;
}

int drv_nl10_init(void)
{
    return -1;
}

void drv_nl10_reset(void)
{
}

void drv_nl10_shutdown(void)
{
}
