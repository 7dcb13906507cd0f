#pragma once

// Gives the program a console when one is useful: the console of the parent process when it
// was started from one; otherwise, under a debugger only, a new console. Started from the
// desktop without a debugger, it has none.
void attachOrOpenConsole();
