#pragma once
// Registers the result screens' classes (the leaderboard screen, its
// carousel, data sources, rows and extra table entries) with the class
// registry, so that the menus' configuration finds them by name. Call once
// before the menus are built; a second call changes nothing.
void installResultScreens();
