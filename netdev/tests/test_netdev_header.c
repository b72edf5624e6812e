/* The public header compiles as C, and an index outside any search gives null, 0 and -1. */
#include "NetDevManage.h"

#include <stddef.h>

int main(void) {
    return NDM_GetIP(0) == NULL && NDM_GetPort(0) == 0 && NDM_SetIP(0, "1.2.3.4") == -1 &&
                   NDM_SetParam(0) == -1
               ? 0
               : 1;
}
