// The main window's result data: column lock and grid text metrics.
#include "workspace/Unit1.h"

void TForm1::CaptureColumnLock() {}

void TForm1::RestoreColumnLock() {}

void TForm1::UpdateGridTextMetrics() {}
