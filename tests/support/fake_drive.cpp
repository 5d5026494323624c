// The drives' stand-in, where each drive family answers an image attach as a test sets it.
#include "support/fakes.h"

#define iec_drive_image_attach standin_iec_drive_image_attach
#define ieee_drive_image_attach standin_ieee_drive_image_attach
#include "stubs/drive_stubs.cpp"
#undef iec_drive_image_attach
#undef ieee_drive_image_attach

int fake_drive_iec_answer = -1;
int fake_drive_ieee_answer = -1;
int fake_drive_iec_calls;
int fake_drive_ieee_calls;

int iec_drive_image_attach(struct disk_image_s *, unsigned int)
{
    fake_drive_iec_calls++;
    return fake_drive_iec_answer;
}

int ieee_drive_image_attach(struct disk_image_s *, unsigned int)
{
    fake_drive_ieee_calls++;
    return fake_drive_ieee_answer;
}
