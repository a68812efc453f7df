--[[
mervik.lua: a pandoc filter that draws fenced code blocks of the class
`mervik` with mervik and puts the drawing in their place as a figure.

    ```{.mervik caption="The login" alt="..." width=60% dpi=300 filename=login}
    (w "w:Web" 60)
    ...
    ```

Where the drawings go, so that plain `pandoc in.md -o out.FORMAT` works:
- HTML, reveal.js and the other HTML slide formats: an SVG inlined in the
  page as a data: URI (one file, nothing beside it);
- EPUB: SVG, and DOCX, ODT, PPTX, RTF, FB2: PNG, carried inside the document
  (pandoc's media bag);
- LaTeX, beamer, ConTeXt: PDF; a .tex file gets the drawings written beside
  it, a PDF made by pandoc takes them from the media bag;
- every other format (Markdown, gfm, reStructuredText, ...): PNG files
  written beside the output (the working directory for standard output).
SVG comes from mervik-svg where it is installed beside mervik (labels stay
selectable text), else from the EPS through dvisvgm.

The filter's own attributes are caption, alt, dpi (PNG resolution, default
150) and filename; every other attribute and class goes to the image.  The
alt text defaults to the text alternative `mervik-check --describe` writes,
where mervik-check has that option.  mervik-check's findings become pandoc
warnings at the lines of the Markdown file; a description mervik refuses
stays a code block.

Drawings are cached by their text and everything that changes the picture,
in $MERVIK_CACHE (default $XDG_CACHE_HOME/mervik/pandoc or
~/.cache/mervik/pandoc; MERVIK_CACHE= turns the cache off), together with
the check's findings, which a rebuild reports again.

The programs are mervik, mervik-svg, mervik-check, gs (Ghostscript) and
dvisvgm; the environment variables MERVIK, MERVIK_SVG, MERVIK_CHECK,
MERVIK_GS and MERVIK_DVISVGM name others.  Runs with pandoc 2.17 and 3.x.
MIT licence, as mervik.
]]

local MERVIK = os.getenv('MERVIK') or 'mervik'
local CHECK = os.getenv('MERVIK_CHECK') or 'mervik-check'
local GS = os.getenv('MERVIK_GS') or 'gs'
local DVISVGM = os.getenv('MERVIK_DVISVGM') or 'dvisvgm'

local system = pandoc.system
local path = pandoc.path -- pandoc 2.12 and later
local sha1 = pandoc.utils.sha1

-- Attributes the filter reads itself; all others belong to the image.
local OWN = { caption = true, alt = true, dpi = true, filename = true }
local DEFAULT_DPI = 150

local function warn(message)
  if pandoc.log and pandoc.log.warn then
    pandoc.log.warn(message) -- pandoc 3.1.2 and later: --fail-if-warnings sees it
  else
    io.stderr:write('[WARNING] ', message, '\n')
  end
end

local function readfile(name)
  local f = io.open(name, 'rb')
  if not f then
    return nil
  end
  local data = f:read('a')
  f:close()
  return data
end

local function writefile(name, data)
  local f = io.open(name, 'wb')
  if not f then
    return false
  end
  local ok = f:write(data)
  f:close()
  return ok ~= nil
end

-- Runs a program with an argument list and INPUT on its standard input.
-- The program's standard error is kept, not passed to the terminal, so that
-- every message reaches the user through warn with its place.  The shell
-- only redirects: the program, its arguments and the file name are
-- positional parameters, never part of the script.  Returns the standard
-- output (nil when the status is not 0), the standard error, the status,
-- and the standard output of a failed run.
local function run(program, args, input)
  return system.with_temporary_directory('mervik', function(dir)
    local errfile = path.join({ dir, 'stderr' })
    local argv = { '-c', 'f=$1; shift; exec "$@" 2>"$f"', 'sh', errfile, program }
    for _, a in ipairs(args) do
      argv[#argv + 1] = a
    end
    local ok, result = pcall(pandoc.pipe, 'sh', argv, input or '')
    local err = readfile(errfile) or ''
    if ok then
      return result, err, 0
    elseif type(result) == 'table' and result.error_code then
      return nil, err, result.error_code, result.output
    end
    return nil, err .. tostring(result), -1
  end)
end

local function exists(name)
  local f = io.open(name, 'rb')
  if f then
    f:close()
  end
  return f ~= nil
end

-- The file a program name stands for: a name with a slash as it is, else
-- the first match on PATH; nil when there is none.
local function resolve(program)
  if program:find('/', 1, true) then
    return exists(program) and program or nil
  end
  for dir in (os.getenv('PATH') or ''):gmatch('[^:]+') do
    local candidate = path.join({ dir, program })
    if exists(candidate) then
      return candidate
    end
  end
  return nil
end

-- mervik-svg: named by MERVIK_SVG, or installed beside mervik.
local svgtool = nil
local function findsvg()
  if svgtool == nil then
    svgtool = false
    local named = os.getenv('MERVIK_SVG')
    if named and named ~= '' then
      svgtool = resolve(named) or false
    else
      local mervik = resolve(MERVIK)
      if mervik then
        local beside = path.join({ path.directory(mervik), 'mervik-svg' })
        svgtool = exists(beside) and beside or false
      end
    end
  end
  return svgtool or nil
end

local function starts(prefixes)
  for _, p in ipairs(prefixes) do
    if FORMAT == p or FORMAT:sub(1, #p + 1) == p .. '+' or FORMAT:sub(1, #p + 1) == p .. '-' then
      return true
    end
  end
  return false
end

-- How the output format takes a drawing: its kind and MIME type, and where
-- the picture goes ('inline' as a data: URI, 'bag' inside the document,
-- 'beside' written next to the output as well as in the bag).
local function destination()
  local out = PANDOC_STATE.output_file
  local topdf = out ~= nil and out:match('%.pdf$') ~= nil
  if starts({ 'html', 'html4', 'html5', 'revealjs', 'slidy', 's5', 'dzslides', 'slideous', 'chunkedhtml' }) then
    return 'svg', 'image/svg+xml', 'inline'
  elseif starts({ 'epub', 'epub2', 'epub3' }) then
    return 'svg', 'image/svg+xml', 'bag'
  elseif starts({ 'latex', 'beamer', 'context' }) then
    return 'pdf', 'application/pdf', topdf and 'bag' or 'beside'
  elseif starts({ 'docx', 'odt', 'pptx', 'rtf', 'fb2' }) or topdf then
    return 'png', 'image/png', 'bag'
  end
  return 'png', 'image/png', 'beside'
end

-- The EPS drawing converted into KIND, in a temporary directory; nil and
-- the converter's messages when it fails.
local function convert(eps, kind, dpi)
  return system.with_temporary_directory('mervik', function(dir)
    local source = path.join({ dir, 'drawing.eps' })
    local target = path.join({ dir, 'drawing.' .. kind })
    assert(writefile(source, eps))
    local program, args
    if kind == 'svg' then
      program, args = DVISVGM, { '--eps', '--no-fonts', '--verbosity=1', '-o', target, source }
    else
      program = GS
      args = { '-q', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-dEPSCrop' }
      local device = kind == 'pdf'
          and { '-sDEVICE=pdfwrite', '-dPDFSETTINGS=/prepress', '-dEmbedAllFonts=true' }
          or { '-sDEVICE=png16m', '-r' .. dpi, '-dTextAlphaBits=4', '-dGraphicsAlphaBits=4' }
      for _, a in ipairs(device) do
        args[#args + 1] = a
      end
      args[#args + 1] = '-sOutputFile=' .. target
      args[#args + 1] = source
    end
    local out, err, status = run(program, args)
    if not out then
      return nil, string.format('%s exited with %d: %s', program, status, err)
    end
    return readfile(target)
  end)
end

-- What identifies the programs a drawing comes from: their contents where
-- they can be read, so that a new mervik draws anew.
local identities = {}
local function identity(program)
  if identities[program] == nil then
    local file = resolve(program)
    local data = file and readfile(file)
    identities[program] = data and sha1(data) or program
  end
  return identities[program]
end

-- The cache folder, made on first use; nil when caching is off.
local cachedir = nil
local function cache()
  if cachedir == nil then
    cachedir = false
    local dir = os.getenv('MERVIK_CACHE')
    if dir == nil then
      local base = os.getenv('XDG_CACHE_HOME')
      if (base == nil or base == '') and os.getenv('HOME') then
        base = path.join({ os.getenv('HOME'), '.cache' })
      end
      dir = base and base ~= '' and path.join({ base, 'mervik', 'pandoc' }) or ''
    end
    if dir ~= '' and run('mkdir', { '-p', dir }) then
      cachedir = dir
    end
  end
  return cachedir or nil
end

-- Writes beside then renames, so that a build stopped halfway leaves no
-- torn entry for the next one.
local function store(name, data)
  local temp = name .. '.part'
  if writefile(temp, data) then
    os.rename(temp, name)
  end
end

-- Where a block's text starts in the Markdown input: the file and the line
-- of its first line.  Blocks come in document order, so each search starts
-- after the previous find; nil when the text is not found (standard input,
-- or a block written by another filter).
local inputs = nil
local searchfrom = {}
local function locate(text)
  if inputs == nil then
    inputs = {}
    for _, name in ipairs(PANDOC_STATE.input_files) do
      if name ~= '-' then
        inputs[#inputs + 1] = { name = name, data = readfile(name) or '' }
      end
    end
  end
  for _, input in ipairs(inputs) do
    local at = input.data:find(text, searchfrom[input.name] or 1, true)
    if at then
      searchfrom[input.name] = at + #text
      local _, lines = input.data:sub(1, at - 1):gsub('\n', '')
      return input.name, lines + 1
    end
  end
  return nil
end

-- Each of mervik-check's lines as a warning at its line of the Markdown
-- file; lines of another shape keep the block's place.
local function report(lines, place)
  for line in lines:gmatch('[^\n]+') do
    local l, c, kind, message = line:match('^<stdin>:(%d+):(%d+): (%a+): (.*)$')
    if l then
      warn(string.format('mervik: %s:%s: %s: %s', place(tonumber(l)), c, kind, message))
    else
      warn('mervik: ' .. place(nil) .. ': ' .. line)
    end
  end
end

-- mervik-check's findings on the description: its lines, or nil when the
-- check could not run (not installed, or it stopped on its own).
local function check(input)
  local out, _, status, failedout = run(CHECK, {}, input)
  out = out or (status == 1 and failedout) or nil
  return out
end

-- The text alternative mervik-check writes, when it has the option.
local function describe(input)
  local out = run(CHECK, { '--describe' }, input)
  if out and out:match('%S') then
    return (out:gsub('%s+$', ''))
  end
  return nil
end

-- The caption as Markdown, read with the extensions the document itself is
-- read with, so that raw HTML or TeX stays off in captions where it is off
-- in the text; without the reader's extensions, plain text.
local RAW = { 'raw_html', 'raw_tex', 'raw_attribute', 'markdown_in_html_blocks' }
local function caption(text)
  if not text or text == '' then
    return {}
  end
  local enabled = {}
  local exts = PANDOC_READER_OPTIONS and PANDOC_READER_OPTIONS.extensions
  if exts then
    for _, e in pairs(exts) do
      enabled[tostring(e)] = true
    end
  else
    return { pandoc.Str(text) }
  end
  local format = 'markdown'
  for _, e in ipairs(RAW) do
    if not enabled[e] then
      format = format .. '-' .. e
    end
  end
  local doc = pandoc.read(text, format)
  local first = doc.blocks[1]
  if first and (first.t == 'Para' or first.t == 'Plain') then
    return first.content
  end
  return { pandoc.Str(text) }
end

local B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'
local function base64(data)
  local out = {}
  for i = 1, #data, 3 do
    local a, b, c = data:byte(i, i + 2)
    local n = (a << 16) | ((b or 0) << 8) | (c or 0)
    local chars = {}
    for k = 1, 4 do
      local v = (n >> (6 * (4 - k))) & 63
      chars[k] = B64:sub(v + 1, v + 1)
    end
    if not b then
      chars[3] = '='
    end
    if not c then
      chars[4] = '='
    end
    out[#out + 1] = table.concat(chars)
  end
  return table.concat(out)
end

local function figure(block, src, inlines, alt)
  local classes = {}
  for _, c in ipairs(block.classes) do
    if c ~= 'mervik' then
      classes[#classes + 1] = c
    end
  end
  local imgattr = pandoc.Attr('', classes, {})
  for key, value in pairs(block.attributes) do
    if not OWN[key] then
      imgattr.attributes[key] = value
    end
  end
  if pandoc.Figure then -- pandoc 3: the image's inlines are its alt text
    local altinlines = alt and { pandoc.Str(alt) } or inlines
    local img = pandoc.Image(altinlines, src, '', imgattr)
    local cap = #inlines > 0 and { pandoc.Plain(inlines) } or {}
    return pandoc.Figure(pandoc.Plain({ img }), cap, pandoc.Attr(block.identifier, {}, {}))
  end
  -- pandoc 2: a paragraph that is one image titled "fig:" is a figure, its
  -- inlines the caption; the alt attribute replaces them in HTML.
  imgattr.identifier = block.identifier
  if alt then
    imgattr.attributes.alt = alt
  end
  local img = pandoc.Image(inlines, src, #inlines > 0 and 'fig:' or '', imgattr)
  return pandoc.Para({ img })
end

-- Drawing file names already given out, each with the text it shows: a
-- second block with the same name and another text gets its own file.
local used = {}
local function filename(block, text, kind, place)
  local digest = sha1(text)
  local base = block.attributes.filename
  if not base then
    return 'mervik-' .. digest .. '.' .. kind
  end
  base = path.filename(base):gsub('%.%w+$', '')
  local name = base .. '.' .. kind
  if used[name] and used[name] ~= digest then
    local other = base .. '-' .. digest:sub(1, 12) .. '.' .. kind
    warn(string.format('mervik: %s: filename=%s is taken by another drawing; this one is %s',
      place(nil), block.attributes.filename, other))
    name = other
  end
  used[name] = digest
  return name
end

local function writebeside(name, data)
  local out = PANDOC_STATE.output_file
  local dir = out and out ~= '-' and path.directory(out) or '.'
  if not writefile(path.join({ dir, name }), data) then
    warn('mervik: cannot write ' .. path.join({ dir, name }))
  end
end

-- The picture of a description and the check's lines on it, from the cache
-- or drawn now; nil and a message when mervik refuses it, or it cannot be
-- converted.
local function draw(text, kind, dpi, place)
  local svg = kind == 'svg' and findsvg()
  local route = svg and 'mervik-svg' or (kind == 'svg' and 'dvisvgm' or 'gs')
  local key = sha1(table.concat({ 'mervik.lua 2', identity(MERVIK), svg and identity(svg) or '',
    identity(CHECK), route, kind, kind == 'png' and tostring(dpi) or '', text }, '\0'))
  local dir = cache()
  local entry = dir and path.join({ dir, key })
  if entry then
    local data = readfile(entry .. '.' .. kind)
    if data then
      return data, readfile(entry .. '.check'), readfile(entry .. '.alt')
    end
  end
  local findings = check(text)
  local data, err, status
  if svg then
    data, err, status = run(svg, {}, text)
  else
    data, err, status = run(MERVIK, {}, text)
  end
  if not data or data == '' then
    if findings then
      report(findings, place)
    elseif err ~= '' then
      report(err, place)
    end
    return nil, string.format('the description was not drawn (status %d); it stays as code', status)
  end
  -- The check reports what mervik says on the way, with lines; only
  -- without it do mervik's own messages stand for the findings.
  if not findings and err ~= '' then
    findings = err
  end
  if not svg then
    data, err = convert(data, kind, dpi)
    if not data then
      return nil, string.format('the drawing could not be turned into %s: %s', kind, err)
    end
  end
  local alt = describe(text)
  if entry then
    store(entry .. '.check', findings or '')
    store(entry .. '.alt', alt or '')
    store(entry .. '.' .. kind, data) -- last: its presence marks the entry whole
  end
  return data, findings, alt
end

local function CodeBlock(block)
  if not block.classes:includes('mervik') then
    return nil
  end
  local file, first = locate(block.text)
  local what = 'block ' .. (block.identifier ~= '' and '#' .. block.identifier or 'of class mervik')
  local function place(line)
    if file then
      return string.format('%s:%d', file, first + (line or 1) - 1)
    end
    return what
  end
  -- pandoc drops the block's last line feed; mervik reads whole lines, and
  -- a last comment line needs its end.
  local text = block.text:sub(-1) == '\n' and block.text or block.text .. '\n'
  local kind, mime, where = destination()
  local dpi = DEFAULT_DPI
  local asked = block.attributes.dpi
  if asked then
    if asked:match('^%d+$') and tonumber(asked) >= 10 and tonumber(asked) <= 2400 then
      dpi = tonumber(asked)
    else
      warn(string.format('mervik: %s: dpi=%s is not a resolution from 10 to 2400; %d is used',
        place(nil), asked, DEFAULT_DPI))
    end
  end
  local data, findings, alt = draw(text, kind, dpi, place)
  if not data then
    warn(string.format('mervik: %s: %s', place(nil), findings))
    return nil
  end
  if findings then
    report(findings, place)
  end
  if block.attributes.alt then
    alt = block.attributes.alt
  elseif alt == '' then
    alt = nil
  end
  local name = filename(block, text, kind, place)
  local src = name
  if where == 'inline' then
    src = 'data:' .. mime .. ';base64,' .. base64(data)
  else
    pandoc.mediabag.insert(name, mime, data)
    if where == 'beside' then
      writebeside(name, data)
    end
  end
  return figure(block, src, caption(block.attributes.caption), alt)
end

return { { CodeBlock = CodeBlock } }
