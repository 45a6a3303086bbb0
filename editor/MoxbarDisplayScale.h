#pragma once
// The editor's size as its user last chose it with the corner grip, kept in
// the user's preferences under the product's name, so that every new
// instance opens at it. The grip's range bounds what is taken back.
//
// Only a first opening that neither the instance nor the host has sized
// takes the stored scale; a missing or bad file leaves the editor as it is,
// and a failed save goes unnoticed. Main thread.

constexpr float kMinDisplayScale = 1.f; // the grip's smallest snap scale
constexpr float kMaxDisplayScale = 2.f; // and its largest

// The stored scale clamped to kMinDisplayScale..kMaxDisplayScale; 0 when
// none can be read.
float LoadMoxbarDisplayScale();

// Stores the scale the user settled on.
void SaveMoxbarDisplayScale(float scale);
