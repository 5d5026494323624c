#ifndef ZUVO_TESTS_SUPPORT_RSUSER_GLUE_H
#define ZUVO_TESTS_SUPPORT_RSUSER_GLUE_H

// The userport wiring of the RS232 interface that the machine leaves out: at each instruction
// boundary CIA2's outputs are compared with the last ones handed over, and a change goes to the
// module (PA2 the transmit line, PB2 DTR and PB1 RTS the control lines).

struct rsuser_glue_s {
    // Asked after the lines, as the run's own stop test (may be null).
    int (*then)(void *data);
    void *data;
};
typedef struct rsuser_glue_s rsuser_glue_t;

// Takes CIA2's present outputs as the ones already handed over.
void rsuser_glue_reset(void);
// A c64machine_run stop callback; glue is an rsuser_glue_t or null.
int rsuser_glue_stop(void *glue);

#endif
