/* Compiled as C11: the public header must serve C callers of the plain-named exports. */
#include "Tessu.h"

#include <stdio.h>

/* Counts calls of onTagReport; BeginMultiInv on a closed link must leave it at 0. */
static int reportsSeen;

/* TESSU_CALL in the definition lets the assignment to TagReportCallback in main type-check under
   C. */
static void TESSU_CALL onTagReport(unsigned char code, void* record, int length) {
    (void)code;
    (void)record;
    (void)length;
    ++reportsSeen;
}

/* Returns 1 on failure and 0 on success, so results sum into the failure count. */
static int expect(int condition, const char* what) {
    if (!condition)
        fprintf(stderr, "header_c_check: %s\n", what);
    return condition ? 0 : 1;
}

int main(void) {
    TagReportCallback callback = onTagReport;
    AntennaParams params = {{1, 0, 0, 0}, {1000, 0, 0, 0}, {300, 0, 0, 0}};
    /* Writing the pointer type out with TESSU_CALL checks GetAnt's exported signature from C. */
    int(TESSU_CALL * getAnt)(AntennaParams*) = GetAnt;
    int failures = 0;

    failures += expect(sizeof params == 36, "AntennaParams is not 36 bytes");
    failures += expect(callback != NULL && getAnt != NULL, "exports not addressable");
    /* Runs before any other call, since the next call stores the null-argument error. */
    failures += expect(GetLastErrorMessage() == TESSU_OK, "an error is stored before any call");
    failures += expect(deviceInit(NULL, 0, 20058) == -1, "deviceInit(NULL, 0, ...) did not fail");
    failures += expect(GetLastErrorMessage() == TESSU_ERR_NULL_ARGUMENT, "error is not -5");
    /* The NULL buffer is not what fails here: the not-connected error shows that the link is
       checked before the argument. */
    failures += expect(GetDevVersion(NULL) == -1, "GetDevVersion on a closed link did not fail");
    failures += expect(GetLastErrorMessage() == TESSU_ERR_NOT_CONNECTED, "error is not -21");
    failures += expect(BeginMultiInv(callback) == -1 && reportsSeen == 0,
                       "BeginMultiInv on a closed link did not fail");
    return failures == 0 ? 0 : 1;
}
