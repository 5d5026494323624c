/*
 * Turns numeric text ids into English option descriptions, parameter names, monitor help and
 * messages. The hand-written rows and a filler row for each other id are merged into one table
 * while compiling, and a static assertion checks the result. At run time translate_text handles
 * the special ids first, sends a range of SID engine ids to a function that assembles their text
 * from table pieces, and looks up the rest by linear search. The assembled text lives in one
 * shared heap string that the next such request replaces, so a caller that needs it longer has to
 * copy it.
 */
#include "frame/translate.h"

#include <array>

#include "frame/lib.h"
#include "frame/log.h"
#include "frame/util.h"

namespace {

// One id with its text. The struct stays a plain aggregate, so rows can be written with braces and
// built in constant expressions.
struct translate_row_t {
    translate_id_t id;
    // Points to a string literal, so it stays valid for the whole run and must not be released.
    // Null marks a row that build_rows did not fill, which rows_complete rejects.
    const char *text;
};

// The ids form a regular grid: 65538, 65548, 65558 and so on, up to and including last_id. An id
// between two grid points, such as 65540, has no text.
constexpr translate_id_t first_id = 65538;
constexpr translate_id_t last_id = 72638;
constexpr int id_step = 10;
// The grid holds (72638 - 65538) / 10 + 1 = 711 ids, and 711 less the 3 retired ones gives 708.
// Naming an id that had only the filler text leaves this number alone, because one filler row goes
// away for the named row that comes in. Moving last_id on to 72648 would require 709 here.
constexpr size_t row_count = 708;

// Three ids of the range have no row.
constexpr bool id_retired(translate_id_t id)
{
    // All three lie on the grid: 71228 is 65538 + 569 * 10, and the other two are the next steps.
    // They therefore have to be skipped explicitly, both when filling the table and when checking
    // it.
    return id == 71228 || id == 71238 || id == 71248;
}

// Rows may stand in any order, because lookup goes by id, but an id may appear only once. Texts
// such as "Resource %s blocked by %s." are printf formats, so their conversions must keep matching
// the arguments given with them. The collision texts are fragments whose outer spaces separate
// them from what is put between them. The last four rows are lists of SID engines that
// build_sid_engine_text wraps into one sentence, so they carry no brackets or closing punctuation
// of their own.
constexpr translate_row_t named_rows[] = {
    { IDCLS_SID_PLAYER_MODE, "SID player mode" },
    { IDCLS_SHOW_COMMAND_LINE_OPTIONS, "Show a list of the available options and exit normally" },
    { IDCLS_SPECIFY_CONFIG_FILE, "Specify config file" },
    { IDCLS_CHANGE_WORKING_DIRECTORY, "Change the working directory." },
    { IDCLS_CONSOLE_MODE, "Console mode (for music playback)" },
    { IDCLS_ALLOW_CORE_DUMPS, "Allow production of core dumps" },
    { IDCLS_DONT_ALLOW_CORE_DUMPS, "Do not produce core dumps" },
    { IDCLS_RESTORE_DEFAULT_SETTINGS, "Restore default (factory) settings" },
    { IDCLS_ATTACH_AND_AUTOSTART, "Attach and autostart tape/disk image <name>" },
    { IDCLS_ATTACH_AND_AUTOLOAD, "Attach and autoload tape/disk image <name>" },
    { IDCLS_ATTACH_AS_TAPE, "Attach <name> as a tape image" },
    { IDCLS_ATTACH_AS_DISK_8, "Attach <name> as a disk image in drive #8" },
    { IDCLS_ATTACH_AS_DISK_9, "Attach <name> as a disk image in drive #9" },
    { IDCLS_ATTACH_AS_DISK_10, "Attach <name> as a disk image in drive #10" },
    { IDCLS_ATTACH_AS_DISK_11, "Attach <name> as a disk image in drive #11" },
    { IDCLS_P_NAME, "<name>" },
    { IDCLS_P_FILENAME, "<filename>" },
    { IDCLS_P_DIRECTORY, "<directory>" },
    { IDCLS_P_PATH, "<path>" },
    { IDCLS_P_PERCENT, "<percent>" },
    { IDCLS_P_VALUE, "<value>" },
    { IDCLS_P_REVISION, "<revision>" },
    { IDCLS_P_NUMBER, "<number>" },
    { IDCLS_P_MODEL, "<model>" },
    { IDCLS_P_MODE, "<mode>" },
    { IDCLS_P_TYPE, "<type>" },
    { IDCLS_P_STRING, "<string>" },
    { IDCLS_P_BASE_ADDRESS, "<base address>" },
    { IDCLS_P_NUM_OF_BYTES, "<num of bytes>" },
    { IDCLS_P_0_1000, "<0-1000>" },
    { IDCLS_P_0_2000, "<0-2000>" },
    { IDCLS_P_0_4000, "<0-4000>" },
    { IDCLS_SPECIFY_LOG_FILE_NAME, "Specify log file name" },
    { IDCLS_ENABLE_VERBOSE_LOG_OUTPUT, "Enable verbose log output." },
    { IDCLS_DEFINE_SYSTEM_FILES_PATH, "Define search path to locate system files" },
    { IDCLS_ENABLE_VIRTUAL_DEVICES, "Enable general mechanisms for fast disk/tape emulation" },
    { IDCLS_DISABLE_VIRTUAL_DEVICES, "Disable general mechanisms for fast disk/tape emulation" },
    { IDCLS_LIMIT_SPEED_TO_VALUE, "Limit emulation speed to specified value" },
    { IDCLS_UPDATE_EVERY_VALUE_FRAMES, "Update every <value> frames (`0' for automatic)" },
    { IDCLS_ENABLE_WARP_MODE, "Enable warp mode" },
    { IDCLS_DISABLE_WARP_MODE, "Disable warp mode" },
    { IDCLS_PLAYBACK_RECORDED_EVENTS, "Playback recorded events" },
    { IDCLS_SET_FIRST_RAM_ADDRESS_VALUE, "Set the value for the very first RAM address after powerup" },
    { IDCLS_LENGTH_BLOCK_SAME_VALUE, "Length of memory block initialized with the same value" },
    { IDCLS_LENGTH_BLOCK_SAME_PATTERN, "Length of memory block initialized with the same pattern" },
    { IDCLS_USE_PAL_SYNC_FACTOR, "Use PAL sync factor" },
    { IDCLS_USE_NTSC_SYNC_FACTOR, "Use NTSC sync factor" },
    { IDCLS_USE_OLD_NTSC_SYNC_FACTOR, "Use old NTSC sync factor" },
    { IDCLS_USE_PALN_SYNC_FACTOR, "Use PAL-N sync factor" },
    { IDCLS_SPECIFY_KERNAL_ROM_NAME, "Specify name of Kernal ROM image" },
    { IDCLS_SPECIFY_BASIC_ROM_NAME, "Specify name of BASIC ROM image" },
    { IDCLS_SPECIFY_CHARGEN_ROM_NAME, "Specify name of character generator ROM image" },
    { IDCLS_PATCH_KERNAL_TO_REVISION, "Patch the Kernal ROM to the specified <revision>" },
    { IDCLS_SPECIFY_KEYMAP_FILE_INDEX, "Specify index of keymap file (0=symbolic, 1=positional, 2=symbolic German)" },
    { IDCLS_SPECIFY_SYM_KEYMAP_FILE_NAME, "Specify name of symbolic keymap file" },
    { IDCLS_SPECIFY_SYM_DE_KEYMAP_FILE_NAME, "Specify name of symbolic German keymap file" },
    { IDCLS_SPECIFY_POS_KEYMAP_FILE_NAME, "Specify name of positional keymap file" },
    { IDCLS_SET_BOTH_CIA_MODELS, "Set both CIA models (0 = old 6526, 1 = new 6526A)" },
    { IDCLS_SET_CIA1_MODEL, "Set CIA 1 model (0 = old 6526, 1 = new 6526A)" },
    { IDCLS_SET_CIA2_MODEL, "Set CIA 2 model (0 = old 6526, 1 = new 6526A)" },
    { IDCLS_SET_C64_MODEL, "Set C64 model (c64/c64c/c64old, ntsc/newntsc/oldntsc, drean)" },
    { IDCLS_SET_GLUE_LOGIC_TYPE, "Set glue logic type (0 = discrete, 1 = 252535-01)" },
    { IDCLS_PUT_STRING_INTO_KEYBUF, "Put the specified string into the keyboard buffer." },
    { IDCLS_ENABLE_MOUSE_GRAB, "Enable mouse grab" },
    { IDCLS_DISABLE_MOUSE_GRAB, "Disable mouse grab" },
    { IDCLS_SELECT_MOUSE_TYPE, "Select the mouse type (0 = 1351, 1 = NEOS, 2 = Amiga, 3 = Paddles)" },
    { IDCLS_SELECT_MOUSE_JOY_PORT, "Select the joystick port the mouse is attached to" },
    { IDCLS_ENABLE_LIGHTPEN_EMULATION, "Enable lightpen emulation" },
    { IDCLS_DISABLE_LIGHTPEN_EMULATION, "Disable lightpen emulation" },
    { IDCLS_SET_LIGHTPEN_TYPE, "Set lightpen type" },
    { IDCLS_ENABLE_256K_EXPANSION, "Enable the 256K RAM expansion" },
    { IDCLS_DISABLE_256K_EXPANSION, "Disable the 256K RAM expansion" },
    { IDCLS_SPECIFY_256K_NAME, "Specify name of 256K image" },
    { IDCLS_256K_BASE, "Base address of the 256K expansion" },
    { IDCLS_ENABLE_PLUS256K_EXPANSION, "Enable the PLUS256K RAM expansion" },
    { IDCLS_DISABLE_PLUS256K_EXPANSION, "Disable the PLUS256K RAM expansion" },
    { IDCLS_SPECIFY_PLUS256K_NAME, "Specify name of PLUS256K image" },
    { IDCLS_ENABLE_PLUS60K_EXPANSION, "Enable the PLUS60K RAM expansion" },
    { IDCLS_DISABLE_PLUS60K_EXPANSION, "Disable the PLUS60K RAM expansion" },
    { IDCLS_SPECIFY_PLUS60K_NAME, "Specify name of PLUS60K image" },
    { IDCLS_PLUS60K_BASE, "Base address of the PLUS60K expansion" },
    { IDCLS_SET_BORDER_MODE, "Set VIC-II border display mode (0: normal, 1: full, 2: debug)" },
    { IDCLS_ENABLE_SPRITE_BACKGROUND, "Enable sprite-background collision registers" },
    { IDCLS_DISABLE_SPRITE_BACKGROUND, "Disable sprite-background collision registers" },
    { IDCLS_ENABLE_SPRITE_SPRITE, "Enable sprite-sprite collision registers" },
    { IDCLS_DISABLE_SPRITE_SPRITE, "Disable sprite-sprite collision registers" },
    { IDCLS_USE_NEW_LUMINANCES, "Use new luminances" },
    { IDCLS_USE_OLD_LUMINANCES, "Use old luminances" },
    { IDCLS_SET_SATURATION, "Set saturation of internal calculated palette [1000]" },
    { IDCLS_SET_CONTRAST, "Set contrast of internal calculated palette [1000]" },
    { IDCLS_SET_BRIGHTNESS, "Set brightness of internal calculated palette [1000]" },
    { IDCLS_SET_GAMMA, "Set gamma of internal calculated palette [2200]" },
    { IDCLS_SET_TINT, "Set tint of internal calculated palette [1000]" },
    { IDCLS_SET_ODDLINES_PHASE, "Set phase for color carrier in odd lines [1250]" },
    { IDCLS_SET_ODDLINES_OFFSET, "Set phase offset for color carrier in odd lines [750]" },
    { IDCLS_SET_CRT_BLUR, "Amount of horizontal blur for the CRT emulation. [500]" },
    { IDCLS_SET_CRT_SCANLINE_SHADE, "Amount of scan line shading for the CRT emulation [667]" },
    { IDCLS_ENABLE_VIDEO_CACHE, "Enable the video cache" },
    { IDCLS_DISABLE_VIDEO_CACHE, "Disable the video cache" },
    { IDGS_RESOURCE_S_BLOCKED_BY_S, "Resource %s blocked by %s." },
    { IDGS_IO_READ_COLLISION_AT_X_FROM, "I/O read collision at %X from " },
    { IDGS_AND, " and " },
    { IDGS_ALL_DEVICES_DETACHED, ".\nAll the named devices will be detached." },
    { IDCLS_EXECUTE_MONITOR_FROM_FILE, "Execute monitor commands from file" },
    { IDCLS_SET_INITIAL_BREAKPOINT, "Set an initial breakpoint for the monitor" },
    { IDGS_MON_GROUP_1, "Available commands are:" },
    { IDGS_MON_GROUP_2, "Machine state commands:" },
    { IDGS_MON_BANK_PARAMS, "[<memspace>] [bankname]" },
    { IDGS_MON_BANK_DESCRIPTION, "If bankname is not given, print the possible banks for the memspace.\nIf bankname is given set the current bank in the memspace to the given\nbank." },
    { IDGS_MON_BACKTRACE_DESCRIPTION, "Print JSR call chain (most recent call first). Stack offset\nrelative to SP+1 is printed in parentheses. This is a best guess\nonly." },
    { IDGS_MON_CPU_PARAMS, "<type>" },
    { IDGS_MON_CPU_DESCRIPTION, "Specify the type of CPU currently used (6502/z80)." },
    { IDGS_MON_CPUHISTORY_PARAMS, "[<count>]" },
    { IDGS_MON_CPUHISTORY_DESCRIPTION, "Show <count> last executed commands." },
    { IDGS_MON_DUMP_PARAMS, "\"<filename>\"" },
    { IDGS_MON_DUMP_DESCRIPTION, "Write a snapshot of the machine into the file specified.\nThis snapshot is compatible with a snapshot written out by the UI.\nNote: No ROM images are included into the dump." },
    { IDGS_MON_EXPORT_DESCRIPTION, "Print out list of attached expansion port devices." },
    { IDGS_MON_GOTO_PARAMS, "<address>" },
    { IDGS_MON_GOTO_DESCRIPTION, "Change the PC to ADDRESS and continue execution" },
    { IDGS_MON_IO_PARAMS, "<address>" },
    { IDGS_MON_IO_DESCRIPTION, "Print out the I/O area of the emulated machine." },
    { IDGS_MON_NEXT_DESCRIPTION, "Advance to the next instruction.  Subroutines are treated as\na single instruction." },
    { IDGS_MON_REGISTERS_PARAMS, "[<reg_name> = <number> [, <reg_name> = <number>]*]" },
    { IDGS_MON_REGISTERS_DESCRIPTION, "Assign respective registers.  With no parameters, display register\nvalues." },
    { IDGS_MON_RESET_PARAMS, "[<type>]" },
    { IDGS_MON_RESET_DESCRIPTION, "Reset the machine or drive. Type: 0 = soft, 1 = hard, 8-11 = drive." },
    { IDGS_MON_RETURN_DESCRIPTION, "Continues execution and returns to the monitor just before the next\nRTS or RTI is executed." },
    { IDGS_MON_SCREEN_DESCRIPTION, "Displays the contents of the screen." },
    { IDGS_MON_STEP_PARAMS, "[<count>]" },
    { IDGS_MON_STEP_DESCRIPTION, "Single-step through instructions.  COUNT allows stepping\nmore than a single instruction at a time." },
    { IDGS_MON_UNDUMP_PARAMS, "\"<filename>\"" },
    { IDGS_MON_UNDUMP_DESCRIPTION, "Read a snapshot of the machine from the file specified." },
    { IDGS_MON_GROUP_3, "Symbol table commands:" },
    { IDGS_MON_ADD_LABEL_PARAMS, "[<memspace>] <address> <label>" },
    { IDGS_MON_ADD_LABEL_DESCRIPTION, "<memspace> is one of: C: 8: 9: 10: 11:\n<address>  is the address which should get the label.\n<label>    is the name of the label; it must start with a dot (\".\").\n\nMap a given address to a label.  This label can be used when entering\nassembly code and is shown during disassembly.  Additionally, it can\nbe used whenever an address must be specified." },
    { IDGS_MON_DELETE_LABEL_PARAMS, "[<memspace>] <label>" },
    { IDGS_MON_DELETE_LABEL_DESCRIPTION, "<memspace> is one of: C: 8: 9: 10: 11:\n<label>    is the name of the label; it must start with a dot (\".\").\n\nDelete a previously defined label." },
    { IDGS_MON_LOAD_LABELS_PARAMS, "[<memspace>] \"<filename>\"" },
    { IDGS_MON_LOAD_LABELS_DESCRIPTION, "Load a file containing a mapping of labels to addresses.  If no memory\nspace is specified, the default readspace is used.\n\nThe format of the file is the one written out by the `save_labels' command;\nit consists of some `add_label' commands, written one after the other." },
    { IDGS_MON_SAVE_LABELS_PARAMS, "[<memspace>] \"<filename>\"" },
    { IDGS_MON_SAVE_LABELS_DESCRIPTION, "Save labels to a file.  If no memory space is specified, all of the\nlabels are saved." },
    { IDGS_MON_SHOW_LABELS_PARAMS, "[<memspace>]" },
    { IDGS_MON_SHOW_LABELS_DESCRIPTION, "Display current label mappings.  If no memory space is specified, show\nall labels." },
    { IDGS_MON_GROUP_4, "Assembler and memory commands:" },
    { IDGS_MON_WRITE_PARAMS, "[<address>] <data_list>" },
    { IDGS_MON_WRITE_DESCRIPTION, "Write the specified data at `address'." },
    { IDGS_MON_A_PARAMS, "<address> [ <instruction> [: <instruction>]* ]" },
    { IDGS_MON_A_DESCRIPTION, "Assemble instructions to the specified address.  If only one\ninstruction is specified, enter assembly mode (enter an empty line to\nexit assembly mode)." },
    { IDGS_MON_COMPARE_PARAMS, "<address_range> <address>" },
    { IDGS_MON_COMPARE_DESCRIPTION, "Compare memory from the source specified by the address range to the\ndestination specified by the address.  The regions may overlap.  Any\nvalues that miscompare are displayed using the default displaytype." },
    { IDGS_MON_DELETE_PARAMS, "<checknum>" },
    { IDGS_MON_DELETE_DESCRIPTION, "Delete checkpoint `checknum'." },
    { IDGS_MON_DISASS_PARAMS, "[<address> [<address>]]" },
    { IDGS_MON_DISASS_DESCRIPTION, "Disassemble instructions.  If two addresses are specified, they are\nused as a start and end address.  If only one is specified, it is\ntreated as the start address and a default number of instructions are\ndisassembled.  If no addresses are specified, a default number of\ninstructions are disassembled from the dot address." },
    { IDGS_MON_FILL_PARAMS, "<address_range> <data_list>" },
    { IDGS_MON_FILL_DESCRIPTION, "Fill memory in the specified address range with the data in\n<data_list>.  If the size of the address range is greater than the size\nof the data_list, the data_list is repeated." },
    { IDGS_MON_HUNT_PARAMS, "<address_range> <data_list>" },
    { IDGS_MON_HUNT_DESCRIPTION, "Hunt memory in the specified address range for the data in\n<data_list>.  If the data is found, the starting address of the match\nis displayed.  The entire range is searched for all possible matches." },
    { IDGS_MON_I_PARAMS, "<address_opt_range>" },
    { IDGS_MON_I_DESCRIPTION, "Display memory contents as PETSCII text." },
    { IDGS_MON_II_PARAMS, "<address_opt_range>" },
    { IDGS_MON_II_DESCRIPTION, "Display memory contents as screen code text." },
    { IDGS_MON_MEM_PARAMS, "[<data_type>] [<address_opt_range>]" },
    { IDGS_MON_MEM_DESCRIPTION, "Display the contents of memory.  If no datatype is given, the default\nis used.  If only one address is specified, the length of data\ndisplayed is based on the datatype.  If no addresses are given, the\n'dot' address is used.\nPlease note: due to the ambiguous meaning of 'b' and 'd' these data-\ntypes must be given in uppercase!" },
    { IDGS_MON_MEMCHAR_PARAMS, "[<data_type>] [<address_opt_range>]" },
    { IDGS_MON_MEMCHAR_DESCRIPTION, "Display the contents of memory as character data.  If only one address\nis specified, only one character is displayed.  If no addresses are\ngiven, the ``dot'' address is used." },
    { IDGS_MON_MEMMAPSAVE_PARAMS, "\"<filename>\" <format>" },
    { IDGS_MON_MEMMAPSAVE_DESCRIPTION, "Save the memmap as a picture. Format is:\n0 = BMP, 1 = PCX, 2 = PNG, 3 = GIF, 4 = IFF." },
    { IDGS_MON_MEMMAPSHOW_PARAMS, "[<mask>] [<address_opt_range>]" },
    { IDGS_MON_MEMMAPSHOW_DESCRIPTION, "Show the memmap. The mask can be specified to show only those\nlocations with accesses of certain type(s). The mask is a number\nwith the bits \"ioRWXrwx\", where RWX are for ROM and rwx for RAM.\nOptionally, an address range can be specified." },
    { IDGS_MON_MEMMAPZAP_DESCRIPTION, "Clear the memmap." },
    { IDGS_MON_MEMSPRITE_PARAMS, "[<data_type>] [<address_opt_range>]" },
    { IDGS_MON_MEMSPRITE_DESCRIPTION, "Display the contents of memory as sprite data.  If only one address is\nspecified, only one sprite is displayed.  If no addresses are given,\nthe ``dot'' address is used." },
    { IDGS_MON_MOVE_PARAMS, "<address_range> <address>" },
    { IDGS_MON_MOVE_DESCRIPTION, "Move memory from the source specified by the address range to\nthe destination specified by the address.  The regions may overlap." },
    { IDGS_MON_GROUP_5, "Checkpoint commands:" },
    { IDGS_MON_BREAK_PARAMS, "[<address> [if <cond_expr>] ]" },
    { IDGS_MON_BREAK_DESCRIPTION, "If no address is given, the currently valid watchpoints are printed.\nIf an address is given, a breakpoint is set for that address and the\nbreakpoint number is printed.  A conditional expression can also be\nspecified for the breakpoint.  For more information on conditions, see\nthe CONDITION command." },
    { IDGS_MON_COMMAND_PARAMS, "<checknum> \"<command>\"" },
    { IDGS_MON_COMMAND_DESCRIPTION, "Specify `command' as the command to execute when checkpoint `checknum'\nis hit.  Note that the `x' command is not yet supported as a\ncommand argument." },
    { IDGS_MON_CONDITION_PARAMS, "<checknum> if <cond_expr>" },
    { IDGS_MON_CONDITION_DESCRIPTION, "Each time the specified checkpoint is examined, the condition is\nevaluated.  If it evalutes to true, the checkpoint is activated.\nOtherwise, it is ignored.  If registers are specified in the expression,\nthe values used are those at the time the checkpoint is examined, not\nwhen the condition is set.\nThe condition can make use of registers (.A, .X, .Y, .PC, .SP) and\ncompare them (==, !=, <, >, <=, >=) again other registers or constants.\nRegisters can be the registers of other devices; this is denoted by\na memspace prefix (i.e., c:, 8:, 9:, 10:, 11:\nExamples: .A == 0, .X == .Y, 8:.X == .X\n" },
    { IDGS_MON_DISABLE_PARAMS, "<checknum>" },
    { IDGS_MON_DISABLE_DESCRIPTION, "Disable checkpoint `checknum'." },
    { IDGS_MON_ENABLE_PARAMS, "<checknum>" },
    { IDGS_MON_ENABLE_DESCRIPTION, "Enable checkpoint `checknum'." },
    { IDGS_MON_IGNORE_PARAMS, "<checknum> [<count>]" },
    { IDGS_MON_IGNORE_DESCRIPTION, "Ignore a checkpoint a given number of crossings.  If no count is given,\nthe default value is 1." },
    { IDGS_MON_UNTIL_PARAMS, "[<address>]" },
    { IDGS_MON_UNTIL_DESCRIPTION, "If no address is given, the currently valid breakpoints are printed.\nIf an address is given, a temporary breakpoint is set for that address\nand the breakpoint number is printed.  Control is returned to the\nemulator by this command.  The breakpoint is deleted once it is hit." },
    { IDGS_MON_WATCH_PARAMS, "[loadstore] [address [address]]" },
    { IDGS_MON_WATCH_DESCRIPTION, "Set a watchpoint.  If a single address is specified, set a watchpoint\nfor that address.  If two addresses are specified, set a watchpoint\nfor the memory locations between the two addresses.\n`loadstore' is either `load' or `store' to specify on which operation\nthe monitor breaks. If not specified, the monitor breaks on both\noperations." },
    { IDGS_MON_TRACE_PARAMS, "[address [address]]" },
    { IDGS_MON_TRACE_DESCRIPTION, "Set a tracepoint.  If a single address is specified, set a tracepoint\nfor that address.  If two addresses are specified, set a tracepoint\nfor the memory locations between the two addresses." },
    { IDGS_MON_GROUP_6, "Monitor state commands:" },
    { IDGS_MON_DEVICE_DESCRIPTION, "Set the default memory device to either the computer `c:' or the\nspecified disk drive (`8:', `9:')." },
    { IDGS_MON_EXIT_DESCRIPTION, "Leave the monitor and return to execution." },
    { IDGS_MON_QUIT_DESCRIPTION, "Exit the emulator immediately." },
    { IDGS_MON_RADIX_PARAMS, "[H|D|O|B]" },
    { IDGS_MON_RADIX_DESCRIPTION, "Set the default radix to hex, decimal, octal, or binary.  With no\nargument, the current radix is printed." },
    { IDGS_MON_SIDEFX_PARAMS, "[on|off|toggle]" },
    { IDGS_MON_SIDEFX_DESCRIPTION, "Control how monitor generated reads affect memory locations that have\nread side-effects.  If the argument is 'on' then reads may cause\nside-effects.  If the argument is 'off' then reads don't cause\nside-effects.  If the argument is 'toggle' then the current mode is\nswitched.  No argument displays the current state." },
    { IDGS_MON_GROUP_7, "Disk commands:" },
    { IDGS_MON_DISK_PARAMS, "<disk command>" },
    { IDGS_MON_DISK_DESCRIPTION, "Perform a disk command on the currently attached disk image on drive 8.\nThe specified disk command is sent to the drive's channel #15." },
    { IDGS_MON_ATTACH_PARAMS, "<filename> <device>" },
    { IDGS_MON_ATTACH_DESCRIPTION, "Attach file to device. (device 32 = cart)" },
    { IDGS_MON_BLOAD_PARAMS, "\"<filename>\" <device> <address>" },
    { IDGS_MON_BLOAD_DESCRIPTION, "Load the specified file into memory at the specified address.\nIf device is 0, the file is read from the file system." },
    { IDGS_MON_BLOCK_READ_PARAMS, "<track> <sector> [<address>]" },
    { IDGS_MON_BLOCK_READ_DESCRIPTION, "Read the block at the specified track and sector.  If an address is\nspecified, the data is loaded into memory.  If no address is given, the\ndata is displayed using the default datatype." },
    { IDGS_MON_BSAVE_PARAMS, "\"<filename>\" <device> <address1> <address2>" },
    { IDGS_MON_BSAVE_DESCRIPTION, "Save the memory from address1 to address2 to the specified file.\nIf device is 0, the file is written to the file system." },
    { IDGS_MON_BLOCK_WRITE_PARAMS, "<track> <sector> <address>" },
    { IDGS_MON_BLOCK_WRITE_DESCRIPTION, "Write a block of data at `address' on the specified track and sector\nof disk in drive 8." },
    { IDGS_MON_CD_PARAMS, "<directory>" },
    { IDGS_MON_CD_DESCRIPTION, "Change the working directory." },
    { IDGS_MON_DETACH_PARAMS, "<device>" },
    { IDGS_MON_DETACH_DESCRIPTION, "Detach file from device. (device 32 = cart)" },
    { IDGS_MON_DIR_PARAMS, "[<directory>]" },
    { IDGS_MON_DIR_DESCRIPTION, "Display the directory contents." },
    { IDGS_MON_LIST_PARAMS, "[<directory>]" },
    { IDGS_MON_LIST_DESCRIPTION, "List disk contents." },
    { IDGS_MON_LOAD_PARAMS, "\"<filename>\" <device> [<address>]" },
    { IDGS_MON_LOAD_DESCRIPTION, "Load the specified file into memory at the specified address. Set BASIC\npointers appropriately if loaded into computer memory (not all emulators).\nUse (otherwise ignored) two-byte load address from file if no address\nspecified.\nIf device is 0, the file is read from the file system." },
    { IDGS_MON_PWD_DESCRIPTION, "Show current working directory." },
    { IDGS_MON_SAVE_PARAMS, "\"<filename>\" <device> <address1> <address2>" },
    { IDGS_MON_SAVE_DESCRIPTION, "Save the memory from address1 to address2 to the specified file.\nWrite two-byte load address.\nIf device is 0, the file is written to the file system." },
    { IDGS_MON_GROUP_8, "Other commands:" },
    { IDGS_MON_CONVERT_PARAMS, "<number>" },
    { IDGS_MON_CONVERT_DESCRIPTION, "Display the specified number in decimal, hex, octal and binary." },
    { IDGS_MON_CARTFREEZE_DESCRIPTION, "Use cartridge freeze." },
    { IDGS_MON_HELP_PARAMS, "[<command>]" },
    { IDGS_MON_HELP_DESCRIPTION, "If no argument is given, prints out a list of all available commands\nIf an argument is given, prints out specific help for that command." },
    { IDGS_MON_KEYBUF_PARAMS, "\"<string>\"" },
    { IDGS_MON_KEYBUF_DESCRIPTION, "Put the specified string into the keyboard buffer." },
    { IDGS_MON_PLAYBACK_PARAMS, "\"<filename>\"" },
    { IDGS_MON_PLAYBACK_DESCRIPTION, "Monitor commands from the specified file are read and executed.  This\ncommand stops at the end of file or when a STOP command is read." },
    { IDGS_MON_PRINT_PARAMS, "<expression>" },
    { IDGS_MON_PRINT_DESCRIPTION, "Evaluate the specified expression and output the result." },
    { IDGS_MON_RECORD_PARAMS, "\"<filename>\"" },
    { IDGS_MON_RECORD_DESCRIPTION, "After this command, all commands entered are written to the specified\nfile until the STOP command is entered." },
    { IDGS_MON_RESOURCEGET_PARAMS, "\"<resource>\"" },
    { IDGS_MON_RESOURCEGET_DESCRIPTION, "Displays the value of the resource." },
    { IDGS_MON_RESOURCESET_PARAMS, "\"<resource>\" \"<value>\"" },
    { IDGS_MON_RESOURCESET_DESCRIPTION, "Sets the value of the resource." },
    { IDGS_MON_STOP_DESCRIPTION, "Stop recording commands.  See `record'." },
    { IDGS_MON_SCREENSHOT_PARAMS, "\"<filename>\" [<format>]" },
    { IDGS_MON_SCREENSHOT_DESCRIPTION, "Take a screenshot. Format is:\ndefault = BMP, 1 = PCX, 2 = PNG, 3 = GIF, 4 = IFF." },
    { IDGS_MON_TAPECTRL_PARAMS, "<command>" },
    { IDGS_MON_TAPECTRL_DESCRIPTION, "Control the datasette. Valid commands:\n0 = stop, 1 = start, 2 = forward, 3 = rewind, 4 = record,\n5 = reset, 6 = reset counter." },
    { IDCLS_SID_ENGINES_BRISK, "0: Brisk 6581, 1: Brisk 8580" },
    { IDCLS_SID_ENGINES_SIDRA, "256: Sidra 6581, 257: Sidra 8580, 258: Sidra 8580 + digiboost" },
    { IDCLS_SID_ENGINES_DTV, "260: DTV SID" },
    { IDCLS_SID_ENGINES_SIDRA_FP,
      "1800: Sidra-FP 6581R3 4885, 1801 to 1810: further Sidra-FP 6581 and 8580 revisions, "
      "1811: Sidra-FP 8580R5 1489D" },
};

// Shared by all ids of the grid without a row above. It makes a known but undescribed id
// distinguishable from an unknown one, for which find_text returns null.
constexpr const char *unassigned_text = "No description available";

// The named rows first, then every other id of the range, so each id of the range has a text.
constexpr std::array<translate_row_t, row_count> build_rows()
{
    // The empty braces set each text to null first. A slot the loops below do not reach therefore
    // stays recognisable to rows_complete, and constant evaluation does not read an uninitialised
    // value.
    std::array<translate_row_t, row_count> t{};
    // Counts the rows written so far and is also the index of the next free slot, across both
    // loops.
    size_t n = 0;
    // Copying the named rows first also puts them at the front of the search in find_text, so ids
    // with a real description are found before the filler rows are scanned.
    for (const auto &row : named_rows) {
        t[n++] = row;
    }
    // The bound is inclusive: the 711th and last pass has id 65538 + 710 * 10 = 72638. A named id
    // off this grid is not met here, so it would not replace a filler row and the total would be
    // one too high.
    for (translate_id_t id = first_id; id <= last_id; id += id_step) {
        if (id_retired(id)) {
            continue;
        }
        bool named = false;
        // Searches all named rows for this id and keeps the flag once it is set. The nested loops
        // cost compile time only, since the table is a constexpr variable.
        for (const auto &row : named_rows) {
            named = named || row.id == id;
        }
        if (!named) {
            // Only ids without a named row arrive here, so no grid id gets both a description and
            // the filler text.
            t[n++] = { id, unassigned_text };
        }
    }
    // With unique named ids on the grid, n is now exactly row_count. A duplicate or an off-grid
    // named id would make it 709, and the write to slot 708 would lie outside the array. That is
    // not allowed in a constant expression, so the build stops instead of memory being overwritten
    // at run time.
    return t;
}

// Declaring this constexpr is what forces build_rows to run in the compiler. No start-up code
// fills the table, so texts are available even to code that runs before main, and an overflow
// inside build_rows becomes a compile error.
constexpr auto translate_rows = build_rows();

// Checks the finished table rather than named_rows, so it covers the result of both loops. It
// looks at each row alone and does not compare rows with each other; uniqueness of the ids rests
// on the exact row_count.
constexpr bool rows_complete()
{
    for (const auto &row : translate_rows) {
        // The null test catches unfilled slots: with row_count at 709 and no added id, the last
        // row would keep its null text and fail here. The remainder test catches ids between grid
        // points, for example 65540, where (65540 - 65538) % 10 is 2. The range tests come before
        // it, so the remainder is taken of a difference that is not negative.
        if (row.text == nullptr || row.id < first_id || row.id > last_id || (row.id - first_id) % id_step != 0
            || id_retired(row.id)) {
            return false;
        }
    }
    return true;
}
// Evaluated by the compiler, so a broken table cannot be built and the lookups need no such checks
// at run time. It also fails when row_count is larger than the number of rows produced, not only
// for the case its message names.
static_assert(rows_complete(), "a named id lies outside the id range");

// The most recently assembled SID engine text, owned here. There is one string for all ids of that
// kind, so two such texts cannot be held at the same time without copying the first.
char *built_text = nullptr;

// Scans the table from the front and returns the text of the first row with this id, at worst
// after 708 comparisons. The pointer refers to a string literal and stays valid, unlike the result
// of build_sid_engine_text.
const char *find_text(translate_id_t id)
{
    for (const auto &row : translate_rows) {
        if (row.id == id) {
            return row.text;
        }
    }
    // Reached for ids outside the range, between grid points or retired: 71228 ends here, while an
    // ordinary id without a description has already returned the filler text.
    return nullptr;
}

// Assembles an option description from the engine lists in the table, so each list is written once
// and shared by the options that offer it. The id only selects which lists go in. The result
// belongs to built_text: the caller must not release it and must not use it after the next call.
const char *build_sid_engine_text(translate_id_t id)
{
    // Ends the life of the text returned by the previous call. Each branch of the switch below
    // assigns built_text again, so the released pointer is not left behind. The pieces looked up
    // next are literals and are not affected by the release.
    lib_free(built_text);
    // All four lookups hit rows of named_rows, so none of the pieces is null. Removing one of
    // those rows would not fail the build, because its id would simply get the filler text, which
    // would then show up inside the sentence.
    const char *brisk = find_text(IDCLS_SID_ENGINES_BRISK);
    const char *sidra = find_text(IDCLS_SID_ENGINES_SIDRA);
    const char *dtv = find_text(IDCLS_SID_ENGINES_DTV);
    const char *fp = find_text(IDCLS_SID_ENGINES_SIDRA_FP);
    // Opens a bracket that each branch below has to close with its own ")" piece.
    const char *head = "Specify SID engine and model (";
    switch (id) {
    case IDCLS_SPECIFY_SIDDTV_ENGINE_MODEL:
        // Gives "Specify SID engine and model (0: Brisk 6581, 1: Brisk 8580)". The final nullptr
        // marks the end of the pieces and must stay the last argument.
        built_text = util_concat(head, brisk, ")", nullptr);
        break;
    case IDCLS_SPECIFY_SID_ENGINE_MODEL:
        // The lists carry no separators at their ends, so each ", " is passed as a piece of its
        // own. The text starts "Specify SID engine and model (0: Brisk 6581, 1: Brisk 8580, 256:
        // Sidra 6581" and leaves out the DTV list.
        built_text = util_concat(head, brisk, ", ", sidra, ", ", fp, ")", nullptr);
        break;
    // Takes the remaining ids that translate_text sends here, the SIDCART one among them, and
    // offers all four lists. An id added inside that range gets this full text unless it is given
    // a case of its own.
    default:
        built_text = util_concat(head, brisk, ", ", sidra, ", ", dtv, ", ", fp, ")", nullptr);
        break;
    }
    return built_text;
}

} // namespace

// The order of the tests matters: the special ids are answered before the general search, which
// would give them null or the filler text. The caller must not release the result, be it a literal
// or the shared built_text, and has to expect null for an unknown id.
const char *translate_text(translate_id_t id)
{
    // Zero lies outside the id range, so the search would only return null. Logging it makes an id
    // that was never filled in visible, and the caller still receives a printable text instead of
    // a null pointer.
    if (id == 0) {
        log_error(LOG_DEFAULT, "TRANSLATE ERROR: ID 0 was requested.");
        return "ID 0 translate error";
    }
    // Marks a place where no text is wanted, so null is the regular answer here and nothing is
    // logged, in contrast to id 0.
    if (id == IDCLS_UNUSED) {
        return nullptr;
    }
    // Selects by numeric order, so the SID engine ids must keep their places between these two
    // bounds, and an unrelated id put between them would be given an engine text. Neither bound
    // has a row in named_rows, which is why this test has to come before the search: the table has
    // no real description for them.
    if (id >= IDCLS_SPECIFY_SIDCART_ENGINE_MODEL && id <= IDCLS_SPECIFY_SIDDTV_ENGINE_MODEL) {
        return build_sid_engine_text(id);
    }
    // An unknown id comes back as null without a log entry; only id 0 is reported.
    return find_text(id);
}
