/*
 * NetDevManage: finds the reader's serial-to-Ethernet modules and reads and writes their
 * settings (see netdev/PROTOCOL.md for the datagrams).
 *
 * Modules are addressed by their index in the last search's results (0 .. count-1). Ports
 * pass in network byte order. Returned texts belong to the library and stay valid until the
 * next search. An index outside the last search gives a null text or 0 and changes nothing.
 * The search targets NETDEV_SEARCH_ADDR (default 127.0.0.1).
 */
#ifndef NETDEV_MANAGE_H
#define NETDEV_MANAGE_H

#if defined(_WIN32) && !defined(_WIN64)
#define NDM_CALL __stdcall
#else
#define NDM_CALL
#endif

#if defined(_WIN32)
#define NDM_API __declspec(dllexport)
#else
#define NDM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Searches and returns the number of modules found (one per device ID). */
NDM_API int NDM_CALL NDM_StartSearchDev(void);

NDM_API const char *NDM_CALL NDM_GetDevID(unsigned char index);   /* MAC text */
NDM_API unsigned char NDM_CALL NDM_GetStatus(unsigned char index);
NDM_API const char *NDM_CALL NDM_GetDevName(unsigned char index);
NDM_API unsigned char NDM_CALL NDM_GetIPMode(unsigned char index); /* 0 static, 1 dynamic */
NDM_API const char *NDM_CALL NDM_GetIP(unsigned char index);
NDM_API unsigned short NDM_CALL NDM_GetPort(unsigned char index); /* network byte order */
NDM_API unsigned char NDM_CALL NDM_GetWorkMode(unsigned char index); /* 0 server, 1 client, 2 UDP group */
NDM_API const char *NDM_CALL NDM_GetNetMask(unsigned char index);
NDM_API const char *NDM_CALL NDM_GetGateWay(unsigned char index);
NDM_API const char *NDM_CALL NDM_GetDestName(unsigned char index);
NDM_API unsigned short NDM_CALL NDM_GetDestPort(unsigned char index); /* network byte order */
NDM_API unsigned char NDM_CALL NDM_GetBaudrateIndex(unsigned char index); /* 0 = 1200 .. 12 = 230400 */
NDM_API unsigned char NDM_CALL NDM_GetParity(unsigned char index); /* 0 none, 1 odd, 2 even, 3 mark, 4 space */
NDM_API unsigned char NDM_CALL NDM_GetDataBits(unsigned char index); /* 0 = 8, 1 = 7, 2 = 6, 3 = 5 */

/* Setters stage a value for NDM_SetParam; they return 0, or -1 for an index outside the search. */
NDM_API int NDM_CALL NDM_SetFlowControl(unsigned char index, unsigned char position);
NDM_API int NDM_CALL NDM_SetDevName(unsigned char index, const char *name);
NDM_API int NDM_CALL NDM_SetIPMode(unsigned char index, unsigned char position);
NDM_API int NDM_CALL NDM_SetIP(unsigned char index, const char *address);
NDM_API int NDM_CALL NDM_SetPort(unsigned char index, unsigned short portNetworkOrder);
NDM_API int NDM_CALL NDM_SetWorkMode(unsigned char index, unsigned char position);
NDM_API int NDM_CALL NDM_SetNetMask(unsigned char index, const char *mask);
NDM_API int NDM_CALL NDM_SetGateWay(unsigned char index, const char *gateway);
NDM_API int NDM_CALL NDM_SetDestName(unsigned char index, const char *address);
NDM_API int NDM_CALL NDM_SetDestPort(unsigned char index, unsigned short portNetworkOrder);
NDM_API int NDM_CALL NDM_SetBaudrateIndex(unsigned char index, unsigned char position);
NDM_API int NDM_CALL NDM_SetParity(unsigned char index, unsigned char position);
NDM_API int NDM_CALL NDM_SetDataBits(unsigned char index, unsigned char position);

/* Sends the staged settings to the module and waits (at most 1 s) for its acknowledgement: 0 or -1. */
NDM_API int NDM_CALL NDM_SetParam(unsigned char index);

#ifdef __cplusplus
}
#endif

#endif
