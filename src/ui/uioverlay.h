#ifndef ZUVO_UI_UIOVERLAY_H
#define ZUVO_UI_UIOVERLAY_H

// What the interface draws over the emulated picture and the parts of the interface the core
// hands input to: the status bar, the virtual keyboard, the SID-player screen, the menus, the
// message box, the host keyboard and joysticks.

// Overlay state words: bit 0 shown (drawn before each refresh), bit 1 repaint the next frame whole.
#define SDL_OVERLAY_SHOWN 1
#define SDL_OVERLAY_REPAINT 2
extern int sdl_zsid_state;
extern int sdl_vkbd_state;
extern int uistatusbar_state;

void sdl_zsid_draw(void);
void sdl_vkbd_draw(void);
void uistatusbar_draw(void);
// Handles one menu action on the virtual keyboard; 0 when it asks for no more.
int sdl_vkbd_process(int action);
int uistatusbar_init_resources(void);
void ui_display_paused(int flag);
void ui_display_speed(float speed, float frame_rate, int warp_enabled);
void ui_display_volume(int volume);

// Buttons of a message box: 0 one OK, 1 YES and NO, 2 the CPU JAM choice. The answer is the
// button's number.
int message_box(const char *title, const char *message, int type);
void sdl_ui_file_selection_dialog_shutdown(void);

typedef struct vkbd_s vkbd_t;
extern const vkbd_t *const vkbd_c64;
void sdl_vkbd_set_vkbd(const vkbd_t *layout);
void sdl_vkbd_activate(void);

int sdljoy_axis_event(int joynum, int axis, int value);
int sdljoy_hat_event(int joynum, int hat, int value);
int sdljoy_button_event(int joynum, int button, int pressed);
int sdljoy_autorepeat(void);
void joystick_arch_resources_shutdown(void);

#endif
