#pragma once
// Connects the message boxes to the code below the menus that cannot link
// them: the shell's notice box and the table's box and "is a box up"
// question. Called by installMenus.
void installMessageBoxes();
// Takes those hooks out again.
void removeMessageBoxes();
