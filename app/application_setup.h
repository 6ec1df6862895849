#pragma once
// What the editor sets up on the application before its window: names the
// desktop knows it by, and its icon.

void setUpApplication();
