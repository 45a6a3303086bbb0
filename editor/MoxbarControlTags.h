#pragma once
// How the plug-in core addresses the editor's controls: the control tags
// its records are delivered under, and the message tag of every delivery.
// Both activity lamps listen for records tagged kCtrlTagLED; a tag names one
// control per editor, so the green lamp is attached under kCtrlTagLEDGreen
// and the core delivers every activity record to both tags.

constexpr int kCtrlTagLED = 1;      // activity records; the red lamp
constexpr int kCtrlTagKeyboard = 2; // note records; the keyboard strip
constexpr int kCtrlTagLEDGreen = 3; // the green lamp, reached with the same records
constexpr int kSenderMsgTag = 0;    // message tag of every delivery to the editor
