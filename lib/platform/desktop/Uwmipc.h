// The IPC socket of a tiling window manager (sway, or i3 on X11): one message
// out, its reply back, in the i3 IPC framing both speak ("i3-ipc", the payload's
// length and the message type, in the machine's byte order, then the payload).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Message types the program sends.
constexpr uint32_t kWmIpcRunCommand = 0;
constexpr uint32_t kWmIpcGetTree = 4;

// Sends one message to the manager listening at socketPath and returns the
// payload of its reply; nothing when there is no manager, it answers something
// else, or it does not answer within timeoutMs (a stalled manager must not stall
// the program's window).
std::optional<std::string> WmIpcRequest(const std::string &socketPath, uint32_t type,
                                        const std::string &payload, int timeoutMs);
