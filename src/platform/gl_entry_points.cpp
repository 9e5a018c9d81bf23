// The OpenGL and GLU entry points the runtime calls, defined here and forwarded to the
// libraries, which are loaded with the first call. Programs that never open a window (a
// tool script, a server) then never load the GL libraries and their dispatch layer, and
// start faster in less memory. Calls are made only once a window has an OpenGL context,
// which SDL creates through the same libraries.
// The list holds every gl and glu function the runtime's sources call; a call to one
// not listed links to nothing and fails the build, so the list cannot fall behind.
#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Each gl or glu function defined at the end passes its own index to entry(), which reads that
// index's slot in g_entry, casts the pointer to the function's type and hands it back to be called
// with the caller's arguments. An empty slot sends entry() through load_entries() first, which
// fills the whole table from kNames or ends the process. The index, the name and the forwarding
// function must agree: adding a function means an enumerator here, its name at the same position
// in kNames and a definition below. The enumerators count up from 0, so kEntryCount, kept last, is
// the size of both arrays.
enum Entry {
    k_glBegin,
    k_glBindTexture,
    k_glBlendFunc,
    k_glCallList,
    k_glClear,
    k_glClearColor,
    k_glColor3f,
    k_glColor4f,
    k_glCopyTexSubImage2D,
    k_glDeleteLists,
    k_glDeleteTextures,
    k_glDisable,
    k_glEnable,
    k_glEnd,
    k_glEndList,
    k_glFinish,
    k_glFogf,
    k_glFogfv,
    k_glFogi,
    k_glFrontFace,
    k_glGenTextures,
    k_glGetDoublev,
    k_glGetIntegerv,
    k_glHint,
    k_glInitNames,
    k_glIsEnabled,
    k_glIsList,
    k_glLightf,
    k_glLightfv,
    k_glLineWidth,
    k_glLoadIdentity,
    k_glLoadName,
    k_glMaterialf,
    k_glMaterialfv,
    k_glMatrixMode,
    k_glMultMatrixd,
    k_glNewList,
    k_glNormal3f,
    k_glNormal3fv,
    k_glOrtho,
    k_glPixelStorei,
    k_glPointSize,
    k_glPopMatrix,
    k_glPushMatrix,
    k_glPushName,
    k_glReadBuffer,
    k_glReadPixels,
    k_glRenderMode,
    k_glRotated,
    k_glScaled,
    k_glScalef,
    k_glSelectBuffer,
    k_glShadeModel,
    k_glTexCoord2d,
    k_glTexCoord2f,
    k_glTexGeni,
    k_glTexImage2D,
    k_glTexParameteri,
    k_glTexSubImage2D,
    k_glTranslated,
    k_glTranslatef,
    k_glVertex2d,
    k_glVertex2f,
    k_glVertex3d,
    k_glVertex3f,
    k_glViewport,
    k_gluCylinder,
    k_gluDeleteQuadric,
    k_gluDisk,
    k_gluLookAt,
    k_gluNewQuadric,
    k_gluPerspective,
    k_gluPickMatrix,
    k_gluQuadricDrawStyle,
    k_gluQuadricNormals,
    k_gluQuadricOrientation,
    k_gluQuadricTexture,
    k_gluSphere,
    kEntryCount,
};

// Indexed by Entry, so the order must be that of the enum: k_glClear is 4 and kNames[4] is
// "glClear". Two swapped names would still compile, and each function would then call the other's
// code through the wrong type. A name too many does not compile, but one too few leaves a null
// pointer at the end, which load_entries() would read through.
const char* const kNames[kEntryCount] = {
    "glBegin",
    "glBindTexture",
    "glBlendFunc",
    "glCallList",
    "glClear",
    "glClearColor",
    "glColor3f",
    "glColor4f",
    "glCopyTexSubImage2D",
    "glDeleteLists",
    "glDeleteTextures",
    "glDisable",
    "glEnable",
    "glEnd",
    "glEndList",
    "glFinish",
    "glFogf",
    "glFogfv",
    "glFogi",
    "glFrontFace",
    "glGenTextures",
    "glGetDoublev",
    "glGetIntegerv",
    "glHint",
    "glInitNames",
    "glIsEnabled",
    "glIsList",
    "glLightf",
    "glLightfv",
    "glLineWidth",
    "glLoadIdentity",
    "glLoadName",
    "glMaterialf",
    "glMaterialfv",
    "glMatrixMode",
    "glMultMatrixd",
    "glNewList",
    "glNormal3f",
    "glNormal3fv",
    "glOrtho",
    "glPixelStorei",
    "glPointSize",
    "glPopMatrix",
    "glPushMatrix",
    "glPushName",
    "glReadBuffer",
    "glReadPixels",
    "glRenderMode",
    "glRotated",
    "glScaled",
    "glScalef",
    "glSelectBuffer",
    "glShadeModel",
    "glTexCoord2d",
    "glTexCoord2f",
    "glTexGeni",
    "glTexImage2D",
    "glTexParameteri",
    "glTexSubImage2D",
    "glTranslated",
    "glTranslatef",
    "glVertex2d",
    "glVertex2f",
    "glVertex3d",
    "glVertex3f",
    "glViewport",
    "gluCylinder",
    "gluDeleteQuadric",
    "gluDisk",
    "gluLookAt",
    "gluNewQuadric",
    "gluPerspective",
    "gluPickMatrix",
    "gluQuadricDrawStyle",
    "gluQuadricNormals",
    "gluQuadricOrientation",
    "gluQuadricTexture",
    "gluSphere",
};


// Addresses inside the loaded libraries, by Entry. Static storage starts out null, and null is
// what entry() takes to mean "not loaded yet". The slots are plain pointers written without a
// lock, so the first forwarded call has to finish before another thread makes one.
void* g_entry[kEntryCount];

// Loads both libraries and resolves every entry; a program that cannot ends with the
// reason, as it would have if the libraries were missing at start-up.
[[gnu::cold, gnu::noinline]] void load_entries() {
    // RTLD_NOW binds the library's own undefined functions here, so a broken installation shows up
    // in this check and not in the middle of drawing. RTLD_LOCAL keeps its symbols out of the
    // lookups of libraries loaded later; they are reached through the handle alone. The handle is
    // never closed, since the addresses in g_entry are good only while the library stays loaded.
    void* gl = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
    // Not tried when the first library failed, so that dlerror() below still describes that first
    // failure.
    void* glu = gl ? dlopen("libGLU.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
    // Stays null while every lookup succeeds. The loop does not stop at a failed name, so with
    // several missing this ends up as the last of them.
    const char* missing = nullptr;
    // With either handle null the body never runs, and missing stays null; the report then comes
    // from dlerror() instead of a function name.
    for (int i = 0; i < kEntryCount && gl && glu; ++i) {
        // The third character tells the libraries apart: "gluSphere" has 'u' there, while
        // "glBegin" has 'B', as a gl name goes on with a capital. A listed name that broke this
        // pattern would be looked up in the wrong library.
        const bool in_glu = kNames[i][2] == 'u';
        // The lookup goes through a library handle because this program defines functions of the
        // same names. A search of the whole program could find the forwarding glBegin below, and
        // its slot would then lead back to itself without end.
        g_entry[i] = dlsym(in_glu ? glu : gl, kNames[i]);
        if (!g_entry[i]) missing = kNames[i];
    }
    if (!gl || !glu || missing) {
        // Read before anything else can call into the loader, because dlerror() reports the latest
        // failure and clears it. It may return null, hence the fixed text as the last choice in
        // the message.
        const char* why = dlerror();
        fprintf(stderr, "Error: Couldn't load the OpenGL libraries: %s\n",
                missing ? missing : why ? why : "not found");
        // Not returning here is what lets entry() use its slot unchecked after the call: once
        // load_entries() returns, every slot is filled.
        exit(1);
    }
}

// Fn is the pointer type of the function being forwarded and cannot be deduced from the argument,
// so each caller names it. It has to belong to the same function as e, as nothing checks the two
// against each other.
template <typename Fn>
inline Fn entry(Entry e) {
    void* p = g_entry[e];
    // Taken on the first forwarded call only, whichever function that is, because one load fills
    // all slots. Later calls cost a read, a test marked as unlikely to succeed and an indirect
    // call, which matters for functions called once per vertex.
    if (__builtin_expect(p == nullptr, 0)) {
        load_entries();
        p = g_entry[e];
    }
    // Turning an object pointer into a function pointer is left to the platform by C++; POSIX
    // requires it to work for what dlsym() returns.
    return reinterpret_cast<Fn>(p);
}

}  // namespace

extern "C" {

// The pattern for all the functions below. decltype(&glBegin) takes the type from the declaration
// in the GL header without calling anything, so the pointer has the right parameters and calling
// convention. The definition must match that declaration exactly, and C linkage gives it the plain
// name that callers link to.
void GLAPIENTRY glBegin(GLenum mode) {
    entry<decltype(&glBegin)>(k_glBegin)(mode);
}
void GLAPIENTRY glBindTexture(GLenum target, GLuint texture) {
    entry<decltype(&glBindTexture)>(k_glBindTexture)(target, texture);
}
void GLAPIENTRY glBlendFunc(GLenum sfactor, GLenum dfactor) {
    entry<decltype(&glBlendFunc)>(k_glBlendFunc)(sfactor, dfactor);
}
void GLAPIENTRY glCallList(GLuint list) {
    entry<decltype(&glCallList)>(k_glCallList)(list);
}
void GLAPIENTRY glClear(GLbitfield mask) {
    entry<decltype(&glClear)>(k_glClear)(mask);
}
void GLAPIENTRY glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    entry<decltype(&glClearColor)>(k_glClearColor)(red, green, blue, alpha);
}
void GLAPIENTRY glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
    entry<decltype(&glColor3f)>(k_glColor3f)(red, green, blue);
}
void GLAPIENTRY glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    entry<decltype(&glColor4f)>(k_glColor4f)(red, green, blue, alpha);
}
void GLAPIENTRY glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height) {
    entry<decltype(&glCopyTexSubImage2D)>(k_glCopyTexSubImage2D)(target, level, xoffset, yoffset, x, y, width, height);
}
void GLAPIENTRY glDeleteLists(GLuint list, GLsizei range) {
    entry<decltype(&glDeleteLists)>(k_glDeleteLists)(list, range);
}
void GLAPIENTRY glDeleteTextures(GLsizei n, const GLuint *textures) {
    entry<decltype(&glDeleteTextures)>(k_glDeleteTextures)(n, textures);
}
void GLAPIENTRY glDisable(GLenum cap) {
    entry<decltype(&glDisable)>(k_glDisable)(cap);
}
void GLAPIENTRY glEnable(GLenum cap) {
    entry<decltype(&glEnable)>(k_glEnable)(cap);
}
void GLAPIENTRY glEnd(void) {
    entry<decltype(&glEnd)>(k_glEnd)();
}
void GLAPIENTRY glEndList(void) {
    entry<decltype(&glEndList)>(k_glEndList)();
}
void GLAPIENTRY glFinish(void) {
    entry<decltype(&glFinish)>(k_glFinish)();
}
void GLAPIENTRY glFogf(GLenum pname, GLfloat param) {
    entry<decltype(&glFogf)>(k_glFogf)(pname, param);
}
void GLAPIENTRY glFogfv(GLenum pname, const GLfloat *params) {
    entry<decltype(&glFogfv)>(k_glFogfv)(pname, params);
}
void GLAPIENTRY glFogi(GLenum pname, GLint param) {
    entry<decltype(&glFogi)>(k_glFogi)(pname, param);
}
void GLAPIENTRY glFrontFace(GLenum mode) {
    entry<decltype(&glFrontFace)>(k_glFrontFace)(mode);
}
void GLAPIENTRY glGenTextures(GLsizei n, GLuint *textures) {
    entry<decltype(&glGenTextures)>(k_glGenTextures)(n, textures);
}
void GLAPIENTRY glGetDoublev(GLenum pname, GLdouble *params) {
    entry<decltype(&glGetDoublev)>(k_glGetDoublev)(pname, params);
}
// The library writes as many values as pname calls for, 4 for GL_VIEWPORT for example, and nothing
// here knows the size of the caller's array.
void GLAPIENTRY glGetIntegerv(GLenum pname, GLint *params) {
    entry<decltype(&glGetIntegerv)>(k_glGetIntegerv)(pname, params);
}
void GLAPIENTRY glHint(GLenum target, GLenum mode) {
    entry<decltype(&glHint)>(k_glHint)(target, mode);
}
void GLAPIENTRY glInitNames(void) {
    entry<decltype(&glInitNames)>(k_glInitNames)();
}
GLboolean GLAPIENTRY glIsEnabled(GLenum cap) {
    return entry<decltype(&glIsEnabled)>(k_glIsEnabled)(cap);
}
GLboolean GLAPIENTRY glIsList(GLuint list) {
    return entry<decltype(&glIsList)>(k_glIsList)(list);
}
void GLAPIENTRY glLightf(GLenum light, GLenum pname, GLfloat param) {
    entry<decltype(&glLightf)>(k_glLightf)(light, pname, param);
}
void GLAPIENTRY glLightfv(GLenum light, GLenum pname, const GLfloat *params) {
    entry<decltype(&glLightfv)>(k_glLightfv)(light, pname, params);
}
void GLAPIENTRY glLineWidth(GLfloat width) {
    entry<decltype(&glLineWidth)>(k_glLineWidth)(width);
}
void GLAPIENTRY glLoadIdentity(void) {
    entry<decltype(&glLoadIdentity)>(k_glLoadIdentity)();
}
void GLAPIENTRY glLoadName(GLuint name) {
    entry<decltype(&glLoadName)>(k_glLoadName)(name);
}
void GLAPIENTRY glMaterialf(GLenum face, GLenum pname, GLfloat param) {
    entry<decltype(&glMaterialf)>(k_glMaterialf)(face, pname, param);
}
void GLAPIENTRY glMaterialfv(GLenum face, GLenum pname, const GLfloat *params) {
    entry<decltype(&glMaterialfv)>(k_glMaterialfv)(face, pname, params);
}
void GLAPIENTRY glMatrixMode(GLenum mode) {
    entry<decltype(&glMatrixMode)>(k_glMatrixMode)(mode);
}
void GLAPIENTRY glMultMatrixd(const GLdouble *m) {
    entry<decltype(&glMultMatrixd)>(k_glMultMatrixd)(m);
}
void GLAPIENTRY glNewList(GLuint list, GLenum mode) {
    entry<decltype(&glNewList)>(k_glNewList)(list, mode);
}
void GLAPIENTRY glNormal3f(GLfloat nx, GLfloat ny, GLfloat nz) {
    entry<decltype(&glNormal3f)>(k_glNormal3f)(nx, ny, nz);
}
void GLAPIENTRY glNormal3fv(const GLfloat *v) {
    entry<decltype(&glNormal3fv)>(k_glNormal3fv)(v);
}
void GLAPIENTRY glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val, GLdouble far_val) {
    entry<decltype(&glOrtho)>(k_glOrtho)(left, right, bottom, top, near_val, far_val);
}
void GLAPIENTRY glPixelStorei(GLenum pname, GLint param) {
    entry<decltype(&glPixelStorei)>(k_glPixelStorei)(pname, param);
}
void GLAPIENTRY glPointSize(GLfloat size) {
    entry<decltype(&glPointSize)>(k_glPointSize)(size);
}
void GLAPIENTRY glPopMatrix(void) {
    entry<decltype(&glPopMatrix)>(k_glPopMatrix)();
}
void GLAPIENTRY glPushMatrix(void) {
    entry<decltype(&glPushMatrix)>(k_glPushMatrix)();
}
void GLAPIENTRY glPushName(GLuint name) {
    entry<decltype(&glPushName)>(k_glPushName)(name);
}
void GLAPIENTRY glReadBuffer(GLenum mode) {
    entry<decltype(&glReadBuffer)>(k_glReadBuffer)(mode);
}
// The caller's buffer must allow for row padding set through glPixelStorei: with the default pack
// alignment of 4, a row of 5 GL_RGB byte pixels takes 16 bytes, not 15.
void GLAPIENTRY glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid *pixels) {
    entry<decltype(&glReadPixels)>(k_glReadPixels)(x, y, width, height, format, type, pixels);
}
GLint GLAPIENTRY glRenderMode(GLenum mode) {
    return entry<decltype(&glRenderMode)>(k_glRenderMode)(mode);
}
void GLAPIENTRY glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
    entry<decltype(&glRotated)>(k_glRotated)(angle, x, y, z);
}
void GLAPIENTRY glScaled(GLdouble x, GLdouble y, GLdouble z) {
    entry<decltype(&glScaled)>(k_glScaled)(x, y, z);
}
void GLAPIENTRY glScalef(GLfloat x, GLfloat y, GLfloat z) {
    entry<decltype(&glScalef)>(k_glScalef)(x, y, z);
}
// The library keeps this pointer and writes hits to it later, while in selection mode, so the
// array must outlive this call.
void GLAPIENTRY glSelectBuffer(GLsizei size, GLuint *buffer) {
    entry<decltype(&glSelectBuffer)>(k_glSelectBuffer)(size, buffer);
}
void GLAPIENTRY glShadeModel(GLenum mode) {
    entry<decltype(&glShadeModel)>(k_glShadeModel)(mode);
}
void GLAPIENTRY glTexCoord2d(GLdouble s, GLdouble t) {
    entry<decltype(&glTexCoord2d)>(k_glTexCoord2d)(s, t);
}
void GLAPIENTRY glTexCoord2f(GLfloat s, GLfloat t) {
    entry<decltype(&glTexCoord2f)>(k_glTexCoord2f)(s, t);
}
void GLAPIENTRY glTexGeni(GLenum coord, GLenum pname, GLint param) {
    entry<decltype(&glTexGeni)>(k_glTexGeni)(coord, pname, param);
}
// A null pixels is passed on as it is and reserves the texture's storage without filling it, when
// no pixel unpack buffer is bound.
void GLAPIENTRY glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid *pixels) {
    entry<decltype(&glTexImage2D)>(k_glTexImage2D)(target, level, internalFormat, width, height, border, format, type, pixels);
}
void GLAPIENTRY glTexParameteri(GLenum target, GLenum pname, GLint param) {
    entry<decltype(&glTexParameteri)>(k_glTexParameteri)(target, pname, param);
}
void GLAPIENTRY glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid *pixels) {
    entry<decltype(&glTexSubImage2D)>(k_glTexSubImage2D)(target, level, xoffset, yoffset, width, height, format, type, pixels);
}
void GLAPIENTRY glTranslated(GLdouble x, GLdouble y, GLdouble z) {
    entry<decltype(&glTranslated)>(k_glTranslated)(x, y, z);
}
void GLAPIENTRY glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    entry<decltype(&glTranslatef)>(k_glTranslatef)(x, y, z);
}
void GLAPIENTRY glVertex2d(GLdouble x, GLdouble y) {
    entry<decltype(&glVertex2d)>(k_glVertex2d)(x, y);
}
void GLAPIENTRY glVertex2f(GLfloat x, GLfloat y) {
    entry<decltype(&glVertex2f)>(k_glVertex2f)(x, y);
}
void GLAPIENTRY glVertex3d(GLdouble x, GLdouble y, GLdouble z) {
    entry<decltype(&glVertex3d)>(k_glVertex3d)(x, y, z);
}
void GLAPIENTRY glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    entry<decltype(&glVertex3f)>(k_glVertex3f)(x, y, z);
}
void GLAPIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    entry<decltype(&glViewport)>(k_glViewport)(x, y, width, height);
}
void GLAPIENTRY gluCylinder(GLUquadric* quad, GLdouble base, GLdouble top, GLdouble height, GLint slices, GLint stacks) {
    entry<decltype(&gluCylinder)>(k_gluCylinder)(quad, base, top, height, slices, stacks);
}
void GLAPIENTRY gluDeleteQuadric(GLUquadric* quad) {
    entry<decltype(&gluDeleteQuadric)>(k_gluDeleteQuadric)(quad);
}
void GLAPIENTRY gluDisk(GLUquadric* quad, GLdouble inner, GLdouble outer, GLint slices, GLint loops) {
    entry<decltype(&gluDisk)>(k_gluDisk)(quad, inner, outer, slices, loops);
}
void GLAPIENTRY gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY, GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    entry<decltype(&gluLookAt)>(k_gluLookAt)(eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ);
}
// Null when the library runs out of memory, handed on unchanged. The caller owns the quadric and
// releases it with gluDeleteQuadric.
GLUquadric* GLAPIENTRY gluNewQuadric(void) {
    return entry<decltype(&gluNewQuadric)>(k_gluNewQuadric)();
}
void GLAPIENTRY gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    entry<decltype(&gluPerspective)>(k_gluPerspective)(fovy, aspect, zNear, zFar);
}
// Multiplies the current matrix, so it has to come before the gluPerspective or glOrtho call whose
// view it narrows to the picking region.
void GLAPIENTRY gluPickMatrix(GLdouble x, GLdouble y, GLdouble delX, GLdouble delY, GLint *viewport) {
    entry<decltype(&gluPickMatrix)>(k_gluPickMatrix)(x, y, delX, delY, viewport);
}
void GLAPIENTRY gluQuadricDrawStyle(GLUquadric* quad, GLenum draw) {
    entry<decltype(&gluQuadricDrawStyle)>(k_gluQuadricDrawStyle)(quad, draw);
}
void GLAPIENTRY gluQuadricNormals(GLUquadric* quad, GLenum normal) {
    entry<decltype(&gluQuadricNormals)>(k_gluQuadricNormals)(quad, normal);
}
void GLAPIENTRY gluQuadricOrientation(GLUquadric* quad, GLenum orientation) {
    entry<decltype(&gluQuadricOrientation)>(k_gluQuadricOrientation)(quad, orientation);
}
void GLAPIENTRY gluQuadricTexture(GLUquadric* quad, GLboolean texture) {
    entry<decltype(&gluQuadricTexture)>(k_gluQuadricTexture)(quad, texture);
}
void GLAPIENTRY gluSphere(GLUquadric* quad, GLdouble radius, GLint slices, GLint stacks) {
    entry<decltype(&gluSphere)>(k_gluSphere)(quad, radius, slices, stacks);
}

}  // extern "C"
