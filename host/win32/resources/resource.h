#pragma once

// The executable's resources.
#define IDI_APP_ICON 101
