#pragma once
// A slow check that the console must not wait for: a password hash (Argon2id, slow on
// purpose) is made or verified on a thread of its own while its dialog waits, its
// controls disabled and its closing held back. The main thread's event loop runs on
// meanwhile, so the console's schedule clock, meters and sound keep their time.
#include <functional>

class QWidget;

// Runs `work` on a new thread and returns when it has finished. `work` touches no widget
// and no table (both belong to the main thread). The dialog and the cursor say that it
// is waiting.
void WaitFor(QWidget* dialog, const std::function<void()>& work);

// What `work` returns, made on its own thread as WaitFor does.
template <typename T> T WaitFor(QWidget* dialog, const std::function<T()>& work)
{
    T result{};
    WaitFor(dialog, [&] { result = work(); });
    return result;
}
