// The output forms of transit lists: TEXT blocks, CSV and JSON records, one
// per event. Pure writers: they read no program-wide state but what the
// caller hands them.
#pragma once

#include <string>

#include "output/output.h"
#include "passes/transit.h"

// What a transit line says of its satellite.
struct TransitMeta {
    std::string name;
    long catalog = -1;   // -1: none
};

// Event n (from 1) of a list in the form, its local times at the zone's
// offset (minutes); with_name: TRANSITS' lines, the satellite named.
std::string transit_text(const TransitEvent &e, const TransitMeta &m, int n, double offset, bool with_name);
// The CSV header line of transit records.
const char *transit_csv_header();
// One record, unrounded, moments in UTC to the millisecond.
std::string transit_record(const TransitEvent &e, const TransitMeta &m, int n, bool json);
// The separation as the list shows it: arcseconds below one arcminute,
// arcminutes from there.
std::string separation_text(double rad);
