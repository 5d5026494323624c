#ifndef ZUVO_FRAME_NETWORK_H
#define ZUVO_FRAME_NETWORK_H

// Network play does not exist in this system; these mark where it would hook in and answer
// "idle, never connected".
int network_resources_init(void);
void network_attach_image(unsigned int unit, const char *filename);
void network_event_record(unsigned int type, void *data, unsigned int size);
int network_connected(void);
void network_suspend(void);
void network_hook(void);
void network_shutdown(void);
int network_get_mode(void);

#endif
