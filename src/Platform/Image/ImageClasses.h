#pragma once

namespace Image
{
// Registers the classes of the image library with the object factory: "Image.ImageServices",
// "Image.ImageTransformationServices", "Image.ImageModification", "Image.Region", "Image.CreateDocumentMode"
// and "Image.ExtensionsManager".
void RegisterImageClasses();
} // namespace Image
