// The netmail cover message, the netmail floor's face to the run: its
// layout, the work file it is written to, and its filing.
#pragma once

#include "netmail/message_filing.h"  // IWYU pragma: export
#include "netmail/message_layout.h"  // IWYU pragma: export
#include "netmail/work_file.h"       // IWYU pragma: export
