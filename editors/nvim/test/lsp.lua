-- Runs inside nvim --headless on d.mervik: each step waits for the server's
-- answer and writes a line to $MERVIK_RESULT; a failed step ends nvim with
-- status 1.
local out = assert(io.open(vim.env.MERVIK_RESULT, 'w'))
local function say(line)
  out:write(line .. '\n')
  out:flush()
end
local function fail(why)
  say('FAIL ' .. why)
  vim.cmd('cquit 1')
end
local function waitfor(what, test)
  if not vim.wait(20000, test, 50) then
    fail(what)
  end
end

waitfor('the server attaches', function()
  return #vim.lsp.buf_get_clients(0) > 0
end)
if vim.b.current_syntax ~= 'mervik' or vim.bo.commentstring ~= '#%s' or vim.b.current_compiler ~= 'mervik' then
  fail('syntax ' .. tostring(vim.b.current_syntax) .. ', compiler ' .. tostring(vim.b.current_compiler))
end
say('ok attached ' .. vim.bo.filetype .. ', syntax and compiler of the Vim package')

waitfor('diagnostics arrive', function()
  return #vim.diagnostic.get(0) > 0
end)
local d = vim.diagnostic.get(0)[1]
if d.lnum ~= 5 or d.col ~= 4 or not d.message:find('db used but not defined', 1, true) then
  fail('diagnostic ' .. d.lnum .. ':' .. d.col .. ' ' .. d.message)
end
say('ok diagnostic ' .. d.lnum .. ':' .. d.col .. ' ' .. d.message)

-- On the s of line 5, "  s "request"": its declaration is on line 3.
vim.api.nvim_win_set_cursor(0, { 5, 2 })
vim.lsp.buf.definition()
waitfor('definition', function()
  return vim.api.nvim_win_get_cursor(0)[1] == 3
end)
local cur = vim.api.nvim_win_get_cursor(0)
say('ok definition ' .. cur[1] .. ':' .. cur[2])

vim.lsp.buf.rename('server')
waitfor('rename', function()
  return vim.api.nvim_buf_get_lines(0, 4, 5, false)[1] == '  server "request"'
end)
local lines = vim.api.nvim_buf_get_lines(0, 0, -1, false)
if lines[3] ~= '(server "s:Server" 200 100)' or table.concat(lines, '\n'):find('"s:Server"', 1, true) == nil then
  fail('rename left ' .. table.concat(lines, ' | '))
end
say('ok rename ' .. lines[3])
say('ok all')
out:close()
vim.cmd('qall!')
