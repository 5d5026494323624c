// The VIC-II colour definitions. The chip adds saturation 48 and a phase of -4.5 degrees to all.

#include "vicii/vicii_color.h"

namespace {

// Sizes both tables and is handed on as their entry count, so the tables and the counts in the two
// definitions cannot disagree.
constexpr int num_colors = 16;

// Position is the colour number. Sign 0 marks black, white and the greys; Red and Cyan share the
// angle 112.5 and differ in sign and luminance.
const video_color_def_entry_t new_entries[num_colors] = {
    {0.0f, -45.0f, 0, "Black"},         {256.0f, 157.5f, 0, "White"},
    {74.0f, 112.5f, 1, "Red"},          {163.0f, 112.5f, -1, "Cyan"},
    {92.0f, -135.0f, -1, "Purple"},     {128.0f, -135.0f, 1, "Green"},
    {56.0f, 0.0f, 1, "Blue"},           {199.0f, 0.0f, -1, "Yellow"},
    {92.0f, -45.0f, -1, "Orange"},      {56.0f, 157.5f, 1, "Brown"},
    {128.0f, 112.5f, 1, "Light Red"},   {74.0f, 112.5f, 0, "Dark Grey"},
    {117.0f, -135.0f, 0, "Medium Grey"}, {199.0f, -135.0f, 1, "Light Green"},
    {117.0f, 0.0f, 1, "Light Blue"},    {163.0f, 0.0f, 0, "Light Grey"},
};

// Angles and signs equal those above, row by row; only luminances differ. Purple and Green both
// have 128 and -135 here, so the sign alone separates them.
const video_color_def_entry_t old_entries[num_colors] = {
    {0.0f, -45.0f, 0, "Black"},         {256.0f, 157.5f, 0, "White"},
    {56.0f, 112.5f, 1, "Red"},          {191.0f, 112.5f, -1, "Cyan"},
    {128.0f, -135.0f, -1, "Purple"},    {128.0f, -135.0f, 1, "Green"},
    {56.0f, 0.0f, 1, "Blue"},           {191.0f, 0.0f, -1, "Yellow"},
    {128.0f, -45.0f, -1, "Orange"},     {56.0f, 157.5f, 1, "Brown"},
    {128.0f, 112.5f, 1, "Light Red"},   {56.0f, 112.5f, 0, "Dark Grey"},
    {128.0f, -135.0f, 0, "Medium Grey"}, {191.0f, -135.0f, 1, "Light Green"},
    {128.0f, 0.0f, 1, "Light Blue"},    {191.0f, 0.0f, 0, "Light Grey"},
};

}  // namespace

// A const object is local to its file by default in C++; the header's extern declaration, included
// above, is what lets other files link to these two.
const video_color_def_t vicii_color_def_new = {num_colors, new_entries, 48.0f, -4.5f};
const video_color_def_t vicii_color_def_old = {num_colors, old_entries, 48.0f, -4.5f};
