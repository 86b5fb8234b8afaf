#pragma once

// A paint definition a group files under its name: a linear or radial gradient or a solid
// colour. Elements find one by name through their groups and ask for its kind by dynamic_cast.
class SVGDefinition {
 public:
  virtual ~SVGDefinition() = default;

 protected:
  SVGDefinition() = default;
  SVGDefinition(const SVGDefinition&) = default;
  SVGDefinition& operator=(const SVGDefinition&) = default;
};
