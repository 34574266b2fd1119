// Every command of the library, on an exchange context (link/exchange_context.h): what the
// reader API runs on its readers' contexts. The C interface's functions of the same names
// run them on the link table's context, under the process-wide lock.
#pragma once

#include "config/commands.h"
#include "connection/commands.h"
#include "gen2/commands.h"
#include "iso6b/commands.h"
#include "region/commands.h"
#include "service/commands.h"
