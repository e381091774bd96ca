// The harmonizer's interval tables: shift in semitones per scale degree of
// the played note, for the voice above and the voice below.
#include "Common/pitch/PvPitchShiftWhammy.h"

// Degrees outside the scale take the mean of their scale neighbours' shifts: up[3] is 1.5, between
// 2 at degree 2 and 1 at degree 4. updateHarmonizer adds an entry to the octave as it stands, so
// the down rows must be negative.
const IntervalTable Maj_Interval_2nd = {
    {2, 2, 2, 1.5f, 1, 2, 2, 2, 2, 2, 1.5f, 1},
    {-1, -1.5f, -2, -2, -2, -1, -1.5f, -2, -2, -2, -2, -2}};
const IntervalTable Maj_Interval_3rd = {
    {4, 3.5f, 3, 3, 3, 4, 4, 4, 3.5f, 3, 3, 3},
    {-3, -3, -3, -3.5f, -4, -3, -3, -3, -3.5f, -4, -4, -4}};
// Degree 5 needs 6 semitones to land on degree 11, since 5 would give 10, outside the scale.
const IntervalTable Maj_Interval_4th = {
    {5, 5, 5, 5, 5, 6, 5.5f, 5, 5, 5, 5, 5},
    {-5, -5, -5, -5, -5, -5, -5, -5, -5, -5, -5.5f, -6}};
const IntervalTable Maj_Interval_5th = {
    {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 6.5f, 6},
    {-7, -7, -7, -7, -7, -6, -6.5f, -7, -7, -7, -7, -7}};
// Each up entry minus the same degree's down entry in the 3rd's table is 12, so a change to one
// needs the other changed too.
const IntervalTable Maj_Interval_6th = {
    {9, 9, 9, 8.5f, 8, 9, 9, 9, 8.5f, 8, 8, 8},
    {-8, -8.5f, -9, -9, -9, -8, -8, -8, -8.5f, -9, -9, -9}};
const IntervalTable Maj_Interval_7th = {
    {11, 10.5f, 10, 10, 10, 11, 10.5f, 10, 10, 10, 10, 10},
    {-10, -10, -10, -10.5f, -11, -10, -10, -10, -10, -10, -10.5f, -11}};
// All zeros, so an interval of size 0, 1 or above 8 leaves only the octave's shift.
const IntervalTable Dummy_Interval = {{}, {}};
const IntervalTable Min_Interval_2nd = {
    {2, 1.5f, 1, 2, 2, 2, 1.5f, 1, 2, 2, 2, 2},
    {-2, -2, -2, -1, -1.5f, -2, -2, -2, -1, -1.5f, -2, -2}};
// Degree 11 wraps round: 3.5 is the mean of 4 at degree 10 and 3 at degree 0.
const IntervalTable Min_Interval_3rd = {
    {3, 3, 3, 4, 3.5f, 3, 3, 3, 4, 4, 4, 3.5f},
    {-4, -4, -4, -3, -3, -3, -3.5f, -4, -3, -3, -3, -3.5f}};
const IntervalTable Min_Interval_4th = {
    {5, 5, 5, 5, 5, 5, 5, 5, 6, 5.5f, 5, 5},
    {-5, -5.5f, -6, -5, -5, -5, -5, -5, -5, -5, -5, -5}};
const IntervalTable Min_Interval_5th = {
    {7, 6.5f, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7},
    {-7, -7, -7, -7, -7, -7, -7, -7, -6, -6.5f, -7, -7}};
const IntervalTable Min_Interval_6th = {
    {8, 8, 8, 9, 9, 9, 8.5f, 8, 9, 9, 9, 8.5f},
    {-9, -9, -9, -8, -8.5f, -9, -9, -9, -8, -8, -8, -8.5f}};
const IntervalTable Min_Interval_7th = {
    {10, 10, 10, 11, 10.5f, 10, 10, 10, 11, 10.5f, 10, 10},
    {-10, -10.5f, -11, -10, -10, -10, -10.5f, -11, -10, -10, -10, -10}};
// Serves the major scale too; with octave +2 the sum of 36 is clamped to 24.
const IntervalTable Min_Interval_8th = {
    {12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12},
    {-12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12}};
