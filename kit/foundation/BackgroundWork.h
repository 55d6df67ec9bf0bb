#pragma once

namespace kit {

// Work that other threads do and whose end the main thread may wait for:
// blocks on serial and global queues, transfers on the network thread. The
// places that start such work count it here; tests wait for the count to
// come back to 0 instead of waiting a fixed time.
void beginBackgroundWork();
void endBackgroundWork();
long unfinishedBackgroundWork();
// How much has ended since the process started: work that goes on shows
// as this count moving, however quickly each piece comes and goes.
long finishedBackgroundWork();

} // namespace kit
