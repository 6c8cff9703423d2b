// Placeholder unit of a folder that has no sources yet.
namespace { [[maybe_unused]] int morvantelEmptyUnit = 0; }
