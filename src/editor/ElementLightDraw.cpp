#include "ElementLightDraw.h"

#include <GL/gl.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <algorithm>

#include "EditRecords.h"
#include "ElementLight.h"
#include "QuadGeometry.h"
#include "View.h"

namespace {

// The fixed-function transform and colour, plus the map's coordinates over the quad.
constexpr char kVertexShader[] = R"(#version 120
attribute vec2 mapPoint;
varying vec2 mapCoord;
void main() {
  gl_Position = ftransform();
  gl_TexCoord[0] = gl_MultiTexCoord0;
  gl_FrontColor = gl_Color;
  mapCoord = mapPoint;
}
)";

// The same arithmetic as LitElementColor (the sRGB curve by a cubic and its inverse): foils are multiplied by the gain and take the
// reflection on top in linear light; the exposure moves the OKLab lightness of a neutral grey
// (the cube root of luminance) onto the photo's shade with the measured contrast.
constexpr char kFragmentShader[] = R"(#version 120
uniform sampler2D picture;
uniform sampler2D lightMap;
uniform int exposure;
uniform float elementMean;
uniform float contrastGain;
uniform float gainUnit;
varying vec2 mapCoord;
vec3 toLinear(vec3 c) {
  return c * c * (0.7 + 0.3 * c);
}
vec3 toSrgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  vec3 s = sqrt(c);
  for (int i = 0; i < 2; ++i)
    s -= (s * s * (0.7 + 0.3 * s) - c) / max(s * (1.4 + 0.9 * s), vec3(1e-6));
  return clamp(s, 0.0, 1.0);
}
void main() {
  vec4 colour = texture2D(picture, gl_TexCoord[0].st) * gl_Color;
  vec3 texel = texture2D(lightMap, mapCoord).rgb * 255.0;
  vec3 lin = toLinear(colour.rgb);
  if (exposure == 0) {
    lin = lin * (texel.r / gainUnit) + texel.g / 255.0;
  } else {
    float L = pow(max(dot(lin, vec3(0.2126, 0.7152, 0.0722)), 0.0), 1.0 / 3.0);
    float target = clamp(texel.b / 255.0 + (L - elementMean) * contrastGain, 0.0, 1.0);
    float r = target / max(L, 1e-4);
    lin = L > 1e-4 ? lin * (r * r * r) : vec3(target * target * target);
  }
  gl_FragColor = vec4(toSrgb(lin), colour.a);
}
)";

}  // namespace

TElementLightGL::TElementLightGL() = default;

TElementLightGL::~TElementLightGL() {
  // The map textures go with the context when it is gone; while it is current they go now.
  if (QOpenGLContext::currentContext())
    for (const TCachedMap& m : maps_) {
      const GLuint name = m.Texture;
      glDeleteTextures(1, &name);
    }
}

bool TElementLightGL::Ready() {
  if (program_) return true;
  if (failed_ || !QOpenGLContext::currentContext()) return false;
  auto program = std::make_unique<QOpenGLShaderProgram>();
  if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) ||
      !program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader)) {
    failed_ = true;
    return false;
  }
  // Attribute 0 is the vertex itself in the fixed-function pipeline; 6 aliases none of its
  // inputs on any implementation.
  program->bindAttributeLocation("mapPoint", 6);
  if (!program->link()) {
    failed_ = true;  // the elements are drawn plainly
    return false;
  }
  mapAttribute_ = program->attributeLocation("mapPoint");
  program->bind();
  program->setUniformValue("picture", 0);
  program->setUniformValue("lightMap", 1);
  program->setUniformValue("gainUnit", float(kGainUnit));
  program->release();
  program_ = std::move(program);
  return true;
}

uint32_t TElementLightGL::MapTexture(const std::shared_ptr<const TElementLight>& light) {
  for (const TCachedMap& m : maps_)
    if (m.Light == light) return m.Texture;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kLightMapSide, kLightMapSide, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, light->Map.data());
  maps_.push_back({light, name});
  return name;
}

bool TElementLightGL::Draw(const TPlacedElement& e, const TViewState& view) {
  if (!e.Light || e.Light->Map.size() != size_t(kLightMapSide) * kLightMapSide * 4 || !Ready())
    return false;
  const TPointF origin = PhotoOriginOnPanel(view);
  const float scale = view.ViewScale;
  if (!CornersVisible(e.Corners, scale, origin.x, origin.y, view.ViewWidth, view.ViewHeight))
    return true;  // culled, as the plain drawing would
  QOpenGLFunctions& f = *QOpenGLContext::currentContext()->functions();
  const GLuint map = MapTexture(e.Light);
  const auto vertices = CornerTriangles(e.Corners, scale, origin.x, origin.y);
  // The same triangles with the map's coordinates over the quad in place of the picture's.
  QuadCorners unit = e.Corners;
  const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 4; ++k) {
    unit.c[k].s = corner[k][0];
    unit.c[k].t = corner[k][1];
  }
  const auto mapPoints = CornerTriangles(unit, scale, origin.x, origin.y);

  program_->bind();
  program_->setUniformValue("exposure", e.Light->Model == TLightModel::Exposure ? 1 : 0);
  program_->setUniformValue("elementMean", e.Light->ElementMean);
  program_->setUniformValue("contrastGain", e.Light->ContrastGain);
  f.glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, map);
  f.glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, e.Texture);
  const uint32_t c = e.Color.Color;
  glColor4ub(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, e.Opacity);
  auto sendVertex = [&](int i) {
    f.glVertexAttrib2f(GLuint(mapAttribute_), mapPoints[size_t(i)].s, mapPoints[size_t(i)].t);
    glTexCoord2f(vertices[size_t(i)].s, vertices[size_t(i)].t);
    glVertex2f(vertices[size_t(i)].x, vertices[size_t(i)].y);
  };
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 12; ++i) sendVertex(i);
  glEnd();
  glBegin(GL_TRIANGLE_FAN);
  for (int i = 12; i < 18; ++i) sendVertex(i);
  glEnd();
  program_->release();
  f.glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  f.glActiveTexture(GL_TEXTURE0);
  return true;
}

void TElementLightGL::Collect() {
  auto gone = std::partition(maps_.begin(), maps_.end(),
                             [](const TCachedMap& m) { return m.Light.use_count() > 1; });
  for (auto it = gone; it != maps_.end(); ++it) {
    const GLuint name = it->Texture;
    glDeleteTextures(1, &name);
  }
  maps_.erase(gone, maps_.end());
}
