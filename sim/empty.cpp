// Keeps the simulator library non-empty while it has no sources of its own.
namespace sim { int empty_translation_unit_anchor = 0; }
