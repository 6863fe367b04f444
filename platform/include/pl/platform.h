/* Everything a program or an extension module of the platform includes. */
#ifndef PL_PLATFORM_H
#define PL_PLATFORM_H

#include "pl/types.h"
#include "pl/dos.h"
#include "pl/win.h"

#endif
