/*
 * Tessu: driving a UHF RFID reader (EPC Gen2 tags) over a serial port or TCP.
 *
 * The library holds exactly one link to one reader per process. Every command
 * is one blocking request/reply exchange on the caller's thread: the frame is
 * written, the library pauses 500 ms, then waits for the reply (about 2.5 s at
 * most per wait). Inventories stream tag reports to a callback that runs on the
 * library's own reader thread.
 *
 * Threading: issue one command at a time. While an inventory runs, StopInv and
 * ForceStop are the only calls that act; every other int-returning command
 * sends nothing and fails with TESSU_ERR_INVENTORY_RUNNING. After StopInv a
 * command waits until the reader thread has sent its stop frames and ended.
 *
 * Results: 0 on success, -1 on failure. A failure stores its code first; read
 * it with GetLastErrorMessage(). A success never clears the stored code.
 *
 * The header compiles as C; the twelve exports with C++ linkage (their names are
 * decorated with their argument types) are visible to C++ callers only.
 */
#ifndef TESSU_H
#define TESSU_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#include <stddef.h>
#include <stdint.h>
#endif

/* The reader's original interface used __stdcall; it means something only on 32-bit Windows. */
#if defined(_WIN32) && !defined(_WIN64)
#define TESSU_CALL __stdcall
#else
#define TESSU_CALL
#endif

#if defined(_WIN32)
#if defined(TESSU_BUILDING_LIBRARY)
#define TESSU_API __declspec(dllexport)
#else
#define TESSU_API __declspec(dllimport)
#endif
#else
#define TESSU_API __attribute__((visibility("default")))
#endif

/* Error codes stored by a failing call (GetLastErrorMessage). */
enum TessuError {
    TESSU_OK = 0,
    TESSU_ERR_ADDRESS_LENGTH = -2,      /* TCP address text shorter than 7 or longer than 15 */
    TESSU_ERR_COM_NUMBER = -3,          /* COM number below 1 */
    TESSU_ERR_BAUD_OR_PORT = -4,        /* baud outside 4800..230400 or TCP port outside 1023..65535 */
    TESSU_ERR_NULL_ARGUMENT = -5,       /* a required pointer argument is null */
    TESSU_ERR_BANK = -7,                /* memory bank, lock area or zone bank not allowed */
    TESSU_ERR_RANGE = -8,               /* start address + word count beyond the bank */
    TESSU_ERR_PASSWORD = -9,            /* password null or text shorter than 8 characters */
    TESSU_ERR_LOCK_ACTION = -12,        /* lock action above 3 */
    TESSU_ERR_OUTPUT_NUMBER = -13,      /* digital output not 1 or 2 */
    TESSU_ERR_OUTPUT_LEVEL = -14,       /* digital output level not 0 or 1 */
    TESSU_ERR_TCP_CONNECT = -15,        /* TCP socket could not be created or connected */
    TESSU_ERR_SOCKET_LIBRARY = -17,     /* socket layer could not be started */
    TESSU_ERR_SEND = -19,               /* the request frame could not be written */
    TESSU_ERR_NO_REPLY = -20,           /* no reply frame of the command's code arrived */
    TESSU_ERR_NOT_CONNECTED = -21,      /* link not connected (or serial port not open) */
    TESSU_ERR_INVENTORY_RUNNING = -22,  /* an inventory is running; the command was not sent */
    TESSU_ERR_REFUSED = -23,            /* reader answered 0x80, or no reply of the expected form */
    TESSU_ERR_SERIAL_OPEN = -24,        /* serial port could not be opened; also SetABMode value */
    TESSU_ERR_SERIAL_QUEUES = -25,      /* serial port is not a usable terminal; also SetClock text */
    TESSU_ERR_SERIAL_TIMEOUTS = -26,    /* serial time-outs; also BeginOnceInv could not read antennas */
    TESSU_ERR_SERIAL_SETTINGS = -27     /* baud rate or framing refused by the port */
};

/* Command codes of the tag report frames passed to a TagReportCallback. */
#define TESSU_REPORT_SINGLE 0x25     /* BeginOnceInv */
#define TESSU_REPORT_CONTINUOUS 0x2A /* BeginMultiInv */
#define TESSU_REPORT_LENGTH 16       /* EPC 0..11, device number 14, antenna index 0..3 at 15 */

/*
 * Receives one 16-byte tag report, on the reader thread (or, for ReadTagBuffer,
 * on the caller's thread). The record is valid only during the call: copy it.
 */
typedef void(TESSU_CALL *TagReportCallback)(unsigned char code, void *record, int length);

/* The reader's antenna block, exactly as it travels on the wire (little-endian). */
typedef struct AntennaParams {
    unsigned char enabled[4];  /* 1 = antenna k+1 enabled */
    int32_t workTimeMs[4];     /* work time per antenna, milliseconds */
    int32_t powerDeciDbm[4];   /* RF power per antenna, tenths of a dBm (300 = 30.0 dBm) */
} AntennaParams;

#ifdef __cplusplus
static_assert(sizeof(AntennaParams) == 36, "AntennaParams is the 36-byte wire block");
static_assert(offsetof(AntennaParams, workTimeMs) == 4, "work times start at byte 4");
static_assert(offsetof(AntennaParams, powerDeciDbm) == 20, "powers start at byte 20");
#else
_Static_assert(sizeof(AntennaParams) == 36, "AntennaParams is the 36-byte wire block");
_Static_assert(offsetof(AntennaParams, workTimeMs) == 4, "work times start at byte 4");
_Static_assert(offsetof(AntennaParams, powerDeciDbm) == 20, "powers start at byte 20");
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Link lifecycle ------------------------------------------------------ */

/* The code stored by the most recent failure (0 before any). */
TESSU_API int TESSU_CALL GetLastErrorMessage(void);

/*
 * Prepares the link. TCP: comNumber 0, address a dotted IPv4 text (7..15
 * characters), baudOrPort the port 1023..65535. Serial: comNumber n >= 1 names
 * COMn (see tessu_com_ports.h), baudOrPort the baud rate 4800..230400, address
 * unused. Errors: -5 (TCP without address), -3, -4, -2 (in that order), -17.
 * On a connected link it first closes the link (ending a running inventory).
 */
TESSU_API int TESSU_CALL deviceInit(const char *address, int comNumber, unsigned int baudOrPort);

/*
 * Opens the port or socket, then sends one stop frame and pauses 100 ms so a
 * reader still streaming from an earlier inventory stops. Returns 0 at once
 * when already connected. Errors: -24..-27 (serial), -15 (TCP).
 */
TESSU_API int TESSU_CALL deviceConnect(void);

/* Closes the port or socket. A running inventory keeps its run flag. */
TESSU_API void TESSU_CALL deviceDisconnect(void);

/*
 * Ends a running inventory (its stop frames go out), closes a connected link
 * and forgets the address. Returns 0 after TCP use, -1 when the socket layer
 * had not been started (serial use only).
 */
TESSU_API int TESSU_CALL deviceUnInit(void);

/* ---- Firmware version ----------------------------------------------------- */

/* Fills 16 bytes of version text (buffer of at least 16 bytes). Errors: -21, -5, -19, -23. */
TESSU_API int TESSU_CALL GetDevVersion(char *buffer);

/* ---- Inventory ------------------------------------------------------------- */

/*
 * Single inventory: reads the antennas (GetAnt), starts the reader thread and
 * ends by itself when every enabled antenna has reported finished.
 * Errors: -21, -5, -22, -26 (antennas unreadable), -19.
 */
TESSU_API int TESSU_CALL BeginOnceInv(TagReportCallback callback);

/* Continuous inventory until StopInv. Errors: -21, -5, -22, -19. */
TESSU_API int TESSU_CALL BeginMultiInv(TagReportCallback callback);

/* Asks the reader thread to end; it sends five stop frames within about 200 ms. Error: -21. */
TESSU_API int TESSU_CALL StopInv(void);

/* ---- Tag memory (bank 0 Reserved, 1 EPC, 2 TID, 3 User; 4/8/6/32 words) ---- */

/*
 * Reads wordCount words from startAddress into data (2 x wordCount bytes).
 * Errors: -21, -5, -9, -7, -8, -22, -19, -20, -23 (refused or short reply).
 */
TESSU_API int TESSU_CALL ReadTagData(unsigned char bank, unsigned char startAddress,
                                     unsigned char wordCount, unsigned char *data,
                                     const unsigned char *accessPassword);

/* Writes 2 x wordCount bytes; TID is not writable. Errors as ReadTagData. */
TESSU_API int TESSU_CALL WriteTagData(unsigned char bank, unsigned char startAddress,
                                      unsigned char wordCount, const unsigned char *data,
                                      const unsigned char *accessPassword);

/*
 * action 0 unlock, 1 permanently writable, 2 secured lock, 3 permanently locked;
 * area 0 kill password, 1 access password, 2 EPC, 3 TID, 4 User.
 * Errors: -21, -9, -12, -7, -22, -19, -20, -23.
 */
TESSU_API int TESSU_CALL LockTag(unsigned char action, unsigned char area,
                                 const unsigned char *accessPassword);

/* Kills a tag; passwords are 4 bytes each. Errors: -21, -9, -22, -19, -20, -23. */
TESSU_API int TESSU_CALL KillTag(const unsigned char *killPassword,
                                 const unsigned char *accessPassword);

/* ---- Antennas ------------------------------------------------------------- */

/* Sends the block, up to 10 attempts until status 0. Errors: -21, -5, -22, -19, -23. */
TESSU_API int TESSU_CALL SetAnt(const AntennaParams *params);

/* Reads the block (a reply of exactly 36 bytes). Errors: -21, -5, -22, -19, -23. */
TESSU_API int TESSU_CALL GetAnt(AntennaParams *params);

/* ---- Reader settings ------------------------------------------------------ */

/* Heartbeat time in seconds (low 8 bits sent). Errors: -21, -22, -19, -20, -23. */
TESSU_API int TESSU_CALL SetAlive(int seconds);

#ifdef __cplusplus
} /* extern "C" */

/* Exports with C++ linkage: exported under type-decorated names. */

/* Sends one stop frame; during an inventory it only asks the reader thread to stop. */
TESSU_API void TESSU_CALL ForceStop();

/* Clears the reader's tag buffer. Errors: -21, -22, -19, -20, -23. */
TESSU_API int TESSU_CALL ResetTagBuffer();

/* Reads the reader's tag buffer once; reports reach callback before it returns. Errors: -5, -21, -22, -19. */
TESSU_API int TESSU_CALL ReadTagBuffer(TagReportCallback callback);

/* Reads the digital inputs into states (at most 4 bytes written). Errors: -21, -5, -22, -19, -20. */
TESSU_API int TESSU_CALL GetDI(unsigned char *states);

/* Sets output 1 or 2 to level 0 or 1 (checked before the link). Errors: -13, -14, -21, -22, -19, -20, -23. */
TESSU_API int TESSU_CALL SetDO(unsigned char output, unsigned char level);

/* Errors: -21, -22, -19, -23. */
TESSU_API int TESSU_CALL SetDefaultZone(bool flag);

/* bank 1 EPC, 2 TID, 3 User. Errors: -21, -7, -8, -22, -19, -23. */
TESSU_API int TESSU_CALL SetReadZone(unsigned char bank, unsigned char start, unsigned char length);

/* Prints "deviceNo = N" to standard output first. Errors: -21, -22, -19, -23. */
TESSU_API int TESSU_CALL SetDeviceNo(unsigned char number);

/* 0 switches the neighbour judgement off. Errors: -21, -22, -19, -23. */
TESSU_API int TESSU_CALL SetNeighJudgeTime(unsigned char seconds);

/* 1 on, 0 off. Errors: -21, -24, -22, -19, -23. */
TESSU_API int TESSU_CALL SetABMode(unsigned char mode);

/* Text "hh,hh,hh,hh" (hex bytes). Errors: -21, -9, -22, -19, -23. */
TESSU_API int TESSU_CALL SetReadPassword(const char *text);

/*
 * Text "YY-MM-DD-WD-hh-mm-ss", each field hexadecimal (December is 0C), at least
 * 20 characters; prints the seven bytes to standard output. Errors: -21, -5, -25, -22, -19, -23.
 */
TESSU_API int TESSU_CALL SetClock(const char *text);

#endif /* __cplusplus */

#endif /* TESSU_H */
