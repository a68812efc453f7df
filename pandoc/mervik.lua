--[[
mervik.lua: a pandoc filter that draws fenced code blocks of the class
`mervik` with mervik and puts the drawing in their place as a figure.

    ```{.mervik caption="The login" width=60% filename=login}
    (w "w:Web" 60)
    ...
    ```

LaTeX, beamer and ConTeXt output get a PDF drawing; HTML and EPUB an SVG;
every other format (DOCX, ODT, ...) a PNG.  The drawings go into pandoc's
media bag, so that --embed-resources (--self-contained before pandoc 2.19),
a DOCX or an EPUB carries them; for a .tex file they are also written beside
it.  A description that mervik refuses stays a code block, and mervik-check's
messages are given as warnings at the lines of the Markdown file.

The programs are mervik, mervik-check, gs (Ghostscript) and dvisvgm; the
environment variables MERVIK, MERVIK_CHECK, MERVIK_GS and MERVIK_DVISVGM
name others.  Runs with pandoc 2.17 and 3.x.  MIT licence, as mervik.
]]

local MERVIK = os.getenv('MERVIK') or 'mervik'
local CHECK = os.getenv('MERVIK_CHECK') or 'mervik-check'
local GS = os.getenv('MERVIK_GS') or 'gs'
local DVISVGM = os.getenv('MERVIK_DVISVGM') or 'dvisvgm'

local system = pandoc.system
local path = pandoc.path -- pandoc 2.12 and later

local function warn(message)
  if pandoc.log and pandoc.log.warn then
    pandoc.log.warn(message) -- pandoc 3.1.2 and later: --fail-if-warnings sees it
  else
    io.stderr:write('[WARNING] ', message, '\n')
  end
end

-- What kind of drawing the output format takes.
local function drawingkind()
  if FORMAT:match('^latex') or FORMAT:match('^beamer') or FORMAT:match('^context') then
    return 'pdf', 'application/pdf'
  elseif FORMAT:match('^html') or FORMAT:match('^epub') or FORMAT:match('^revealjs')
      or FORMAT:match('^slidy') or FORMAT:match('^s5') or FORMAT:match('^dzslides') then
    return 'svg', 'image/svg+xml'
  end
  return 'png', 'image/png'
end

-- Runs a program with an argument list (never through a shell); returns
-- its standard output, or nil and the error.
local function run(program, args, input)
  local ok, result = pcall(pandoc.pipe, program, args, input or '')
  if ok then
    return result
  end
  return nil, result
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

-- The EPS drawing converted into KIND, in a temporary directory.
local function convert(eps, kind)
  if kind == 'eps' then
    return eps
  end
  return system.with_temporary_directory('mervik', function(dir)
    local source = path.join({ dir, 'drawing.eps' })
    local target = path.join({ dir, 'drawing.' .. kind })
    local f = assert(io.open(source, 'wb'))
    f:write(eps)
    f:close()
    local ok, err
    if kind == 'svg' then
      ok, err = run(DVISVGM, { '--eps', '--no-fonts', '--verbosity=0', '-o', target, source })
    else
      local device = kind == 'pdf'
          and { '-sDEVICE=pdfwrite', '-dPDFSETTINGS=/prepress', '-dEmbedAllFonts=true' }
          or { '-sDEVICE=png16m', '-r150', '-dTextAlphaBits=4', '-dGraphicsAlphaBits=4' }
      local args = { '-q', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-dEPSCrop' }
      for _, a in ipairs(device) do
        args[#args + 1] = a
      end
      args[#args + 1] = '-sOutputFile=' .. target
      args[#args + 1] = source
      ok, err = run(GS, args)
    end
    if not ok then
      return nil, err
    end
    return readfile(target)
  end)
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

-- mervik refused the description: each of mervik-check's lines becomes a
-- warning at its line of the Markdown file.
local function report(block, what)
  local file, first = locate(block.text)
  local where = function(line)
    if file and line then
      return string.format('%s:%d', file, first + line - 1)
    end
    return file and string.format('%s:%d', file, first) or what
  end
  local out, err = run(CHECK, {}, block.text)
  if out == nil and type(err) ~= 'string' and err.output then
    out = err.output -- mervik-check exits with 1 when it found an error
  end
  if not out or out == '' then
    warn(string.format('mervik: %s: the description was not drawn (%s); it stays as code',
      where(nil), tostring(err)))
    return
  end
  for line in out:gmatch('[^\n]+') do
    local l, c, kind, message = line:match('^<stdin>:(%d+):(%d+): (%a+): (.*)$')
    if l then
      warn(string.format('mervik: %s:%s: %s: %s', where(tonumber(l)), c, kind, message))
    else
      warn('mervik: ' .. where(nil) .. ': ' .. line)
    end
  end
  warn(string.format('mervik: %s: the description was not drawn; it stays as code', where(nil)))
end

-- The caption, read as Markdown so that it may hold emphasis or code.
local function caption(text)
  if not text or text == '' then
    return {}
  end
  local doc = pandoc.read(text, 'markdown')
  return doc.blocks[1] and doc.blocks[1].content or {}
end

local function figure(block, src, captext)
  local attr = pandoc.Attr(block.identifier, {}, {})
  local imgattr = pandoc.Attr('', {}, {})
  for _, key in ipairs({ 'width', 'height' }) do
    if block.attributes[key] then
      imgattr.attributes[key] = block.attributes[key]
    end
  end
  local inlines = caption(captext)
  if pandoc.Figure then -- pandoc 3
    local img = pandoc.Image(inlines, src, '', imgattr)
    return pandoc.Figure(pandoc.Plain({ img }), #inlines > 0 and { pandoc.Plain(inlines) } or {}, attr)
  end
  -- pandoc 2: a paragraph that is one image titled "fig:" is a figure.
  imgattr.identifier = block.identifier
  local img = pandoc.Image(inlines, src, #inlines > 0 and 'fig:' or '', imgattr)
  return pandoc.Para({ img })
end

-- A .tex file needs the drawings as files beside it; for PDF output pandoc
-- takes them from the media bag.
local function writebeside(name, data)
  local out = PANDOC_STATE.output_file
  if out and out:match('%.pdf$') then
    return
  end
  local dir = out and path.directory(out) or '.'
  local f = io.open(path.join({ dir, name }), 'wb')
  if f then
    f:write(data)
    f:close()
  else
    warn('mervik: cannot write ' .. path.join({ dir, name }))
  end
end

function CodeBlock(block)
  if not block.classes:includes('mervik') then
    return nil
  end
  local what = 'block ' .. (block.identifier ~= '' and '#' .. block.identifier or 'of class mervik')
  local eps = run(MERVIK, {}, block.text)
  if not eps or eps == '' then
    report(block, what)
    return nil
  end
  local kind, mime = drawingkind()
  local data, err = convert(eps, kind)
  if not data then
    warn(string.format('mervik: %s: the drawing could not be turned into %s: %s', what, kind,
      tostring(err)))
    return nil
  end
  -- The file name: the block's own, or one made from the text, so that the
  -- same description gives the same file.
  local base = block.attributes.filename or ('mervik-' .. pandoc.utils.sha1(block.text))
  base = path.filename(base):gsub('%.%w+$', '')
  local name = base .. '.' .. kind
  pandoc.mediabag.insert(name, mime, data)
  if FORMAT:match('^latex') or FORMAT:match('^beamer') then
    writebeside(name, data)
  end
  return figure(block, name, block.attributes.caption)
end

return { { CodeBlock = CodeBlock } }
