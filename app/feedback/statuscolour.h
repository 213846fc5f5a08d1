#pragma once

// The colour of the window's status line: black for what is going on, red for a failure or a
// difference, green for what worked.
enum class StatusColour { Black, Red, Green };
